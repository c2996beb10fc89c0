/** The register engine: pure rules over typed rows, shared by every register. */
export * from './columns';
export * from './filters';
export * from './sorting';
export * from './address';
export * from './bulk';
export * from './export-csv';
export * from './export-pdf';
export * from './save-file';
export * from './views';
export * from './views-service';
