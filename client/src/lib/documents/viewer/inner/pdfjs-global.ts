// The engine's viewer components read the engine from the global object: it must be set before
// they are evaluated, so this module is imported first.
import * as pdfjsLib from 'pdfjs-dist';

(globalThis as unknown as { pdfjsLib: typeof pdfjsLib }).pdfjsLib = pdfjsLib;
