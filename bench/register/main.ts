// The register benchmark page. It loads 100,000 document records into the register state the
// window uses (RegisterState over the register engine), then times each interaction from the
// call to the moment the rows and counts the window draws are ready, beside the same result
// computed with plain Array operations on the same records. Exports are timed on 10,000 rows.
// Each line is sent to the benchmark window (or the console in a browser):
//   name  ms  raw-ms  ratio
import { RegisterState, type RegisterAddress } from '$lib/shared/register/register-state.svelte';
import type { RegisterColumn } from '$lib/shared/register/engine/columns';
import { csvBlob, csvText, exportColumns, exportRows } from '$lib/shared/register/engine/export-csv';
import { buildPdf, loadPdfWriter, pdfCell } from '$lib/shared/register/engine/export-pdf';
import { documentRecords, type DocumentRecord } from './records';

const RECORDS = 100_000;
const EXPORT_ROWS = 10_000;
const REPS = 9;
const PAGE_SIZE = 50;

declare global {
	interface Window {
		webkit?: { messageHandlers?: { bench?: { postMessage(text: string): void } } };
	}
}

const screen = document.getElementById('out') as HTMLElement;
function report(line: string): void {
	screen.textContent += `\n${line}`;
	const bench = window.webkit?.messageHandlers?.bench;
	if (bench) bench.postMessage(line);
	else console.log(line);
}

function median(values: number[]): number {
	const sorted = [...values].sort((a, b) => a - b);
	return sorted[Math.floor(sorted.length / 2)] ?? Number.NaN;
}

function timed(run: () => unknown, batch = 1): number {
	const start = performance.now();
	for (let i = 0; i < batch; i += 1) run();
	return (performance.now() - start) / batch;
}

/** Lets the window breathe between samples, as it would between a user's actions. */
const idle = () => new Promise((resolve) => setTimeout(resolve, 0));

const pad = (text: string, width: number) => text.padEnd(width);
const ms = (value: number) => value.toFixed(value < 10 ? 2 : 1);

function line(name: string, engine: number, raw: number, extra = ''): void {
	const ratio = raw > 0 ? (engine / raw).toFixed(2) : 'n/a';
	report(`${pad(name, 22)}${pad(ms(engine), 10)}${pad(ms(raw), 10)}${pad(ratio, 8)}${extra}`);
}

interface Step {
	/** Prepares the state for sample i (not timed). */
	before?: (i: number) => void;
	run: (i: number) => unknown;
}

async function compare(name: string, engine: Step, raw: Step, batch = 1): Promise<void> {
	const engineTimes: number[] = [];
	const rawTimes: number[] = [];
	for (let i = -2; i < REPS; i += 1) {
		engine.before?.(i);
		const e = timed(() => engine.run(i), batch);
		raw.before?.(i);
		const r = timed(() => raw.run(i), batch);
		if (i >= 0) {
			engineTimes.push(e);
			rawTimes.push(r);
		}
		await idle();
	}
	line(name, median(engineTimes), median(rawTimes));
}

const COLUMNS: RegisterColumn<DocumentRecord>[] = [
	{ accessorKey: 'number', header: 'Number', sortFn: 'text' },
	{ accessorKey: 'title', header: 'Title' },
	{ accessorKey: 'status', header: 'Status', filterFn: 'value' },
	{ accessorKey: 'discipline', header: 'Discipline', filterFn: 'value' },
	{ accessorKey: 'revision', header: 'Rev' },
	{ accessorKey: 'dateModified', header: 'Modified', sortFn: 'instant' },
	{ accessorKey: 'revisionDate', header: 'Revision Date', sortFn: 'instant' },
	{ accessorKey: 'size', header: 'Size', sortFn: 'sizeMissingFirst', aggregationFn: 'sum' },
	{ accessorKey: 'author', header: 'Author', sortFn: 'personName' }
];

function rawCsvLine(record: DocumentRecord): string {
	return [
		record.number,
		record.title,
		record.status,
		record.discipline,
		record.revision,
		record.dateModified,
		record.revisionDate,
		record.size ?? '',
		JSON.stringify(record.author)
	].join(',');
}

async function main(): Promise<void> {
	report(`register benchmark: ${RECORDS} records, page size ${PAGE_SIZE}, median of ${REPS} samples`);
	report(`engine: RegisterState (the window's register state) over @tanstack/table-core; raw: Array.filter/sort/reduce/slice`);
	report(`agent: ${navigator.userAgent}; cores: ${navigator.hardwareConcurrency}`);

	let generated: DocumentRecord[] = [];
	const generation = timed(() => (generated = documentRecords(RECORDS)));
	const records = generated;
	report(`records generated in ${ms(generation)} ms`);

	let url = new URL('bench://localhost/register');
	const address: RegisterAddress = {
		url: () => url,
		go: (href) => {
			url = new URL(href, url);
		}
	};
	let state: RegisterState<DocumentRecord> | undefined;
	const options = { data: records, columns: COLUMNS, searchColumn: 'title', tableKey: 'bench-documents', selectable: true };
	const draw = () => {
		const table = state!.table;
		const rows = table.getRowModel().rows;
		// What the footer and pager show with the rows.
		return rows.length + state!.filteredCount + state!.pageCount;
	};
	const firstDisplay = timed(() => {
		state = new RegisterState(() => options, address);
		draw();
	});
	const firstRaw = timed(() => records.slice(0, PAGE_SIZE).length + records.length);
	line('first display', firstDisplay, firstRaw);
	report(`${pad('name', 22)}${pad('ms', 10)}${pad('raw-ms', 10)}${pad('ratio', 8)}`);
	const register = state!;

	// Search: typing the third letter, then going back to two (every sample is a real change).
	const words = ['pu', 'pum'];
	await compare(
		'search keystroke',
		{
			run: (i) => {
				register.setSearch(words[(i + 2) % 2]!);
				return draw();
			}
		},
		{
			run: (i) => {
				const needle = words[(i + 2) % 2]!;
				const found = records.filter((record) => record.title.toLowerCase().includes(needle));
				return found.slice(0, PAGE_SIZE).length + found.length;
			}
		}
	);
	register.setSearch('');
	draw();

	const choices = [['Approved', 'Issued'], ['Draft']];
	await compare(
		'value filter',
		{
			run: (i) => {
				register.setFilter('status', choices[(i + 2) % 2]!);
				return draw();
			}
		},
		{
			run: (i) => {
				const chosen = new Set(choices[(i + 2) % 2]);
				const found = records.filter((record) => chosen.has(record.status));
				return found.slice(0, PAGE_SIZE).length + found.length;
			}
		}
	);
	register.clearFilter('status');
	draw();

	await compare(
		'sort',
		{
			run: () => {
				register.toggleSort('number');
				return draw();
			}
		},
		{
			run: (i) => {
				const direction = (i + 2) % 2 === 0 ? 1 : -1;
				const sorted = records.slice().sort((a, b) => {
					const x = a.number.toLowerCase();
					const y = b.number.toLowerCase();
					return x === y ? 0 : x < y ? -direction : direction;
				});
				return sorted.slice(0, PAGE_SIZE).length;
			}
		}
	);
	register.reset();
	draw();

	await compare(
		'group by two columns',
		{
			before: () => {
				if (register.grouping.length > 0) {
					register.toggleGrouping('discipline');
					register.toggleGrouping('status');
					draw();
				}
			},
			run: () => {
				register.toggleGrouping('discipline');
				register.toggleGrouping('status');
				return draw();
			}
		},
		{
			run: () => {
				const groups = records.reduce((outer, record) => {
					let inner = outer.get(record.discipline);
					if (!inner) outer.set(record.discipline, (inner = new Map<string, DocumentRecord[]>()));
					const list = inner.get(record.status);
					if (list) list.push(record);
					else inner.set(record.status, [record]);
					return outer;
				}, new Map<string, Map<string, DocumentRecord[]>>());
				return [...groups].slice(0, PAGE_SIZE).map(([key, inner]) => `${key} (${inner.size})`).length;
			}
		}
	);
	register.reset();
	draw();

	await compare(
		'page change',
		{
			run: (i) => {
				register.setPage(3 + ((i + 2) % 2));
				return draw();
			}
		},
		{ run: (i) => records.slice((3 + ((i + 2) % 2)) * PAGE_SIZE, (4 + ((i + 2) % 2)) * PAGE_SIZE).length + records.length },
		20
	);
	register.reset();
	draw();

	// Exports: the first 10,000 records in load order, every visible column.
	const chosen = records.slice(0, EXPORT_ROWS);
	const visibility = register.columnVisibility;
	let engineCsv = 0;
	let rawCsv = 0;
	const csvSamples: [number, number][] = [];
	for (let i = -1; i < 5; i += 1) {
		engineCsv = timed(() => {
			const { headings, rows } = exportRows(exportColumns(COLUMNS, (id) => visibility[id] !== false), chosen);
			return csvBlob(csvText(headings, rows)).size;
		});
		rawCsv = timed(() => new Blob([`\uFEFF${COLUMNS.map((c) => c.header).join(',')}\n${chosen.map(rawCsvLine).join('\n')}`]).size);
		if (i >= 0) csvSamples.push([engineCsv, rawCsv]);
		await idle();
	}
	const csvEngine = median(csvSamples.map(([e]) => e));
	const csvRaw = median(csvSamples.map(([, r]) => r));
	line(`CSV ${EXPORT_ROWS} rows`, csvEngine, csvRaw, `${Math.round(EXPORT_ROWS / (csvEngine / 1000))} rows/s`);

	const { headings, rows } = exportRows(exportColumns(COLUMNS, () => true), chosen);
	// Loads the PDF writer once, so both sides below start with it in memory.
	await buildPdf({ headings, rows: rows.slice(0, 10) });
	const updates: number[] = [];
	const pdfStart = performance.now();
	const pdf = await buildPdf({ title: 'Document Register', headings, rows, onProgress: (p) => updates.push(p) });
	const pdfEngine = performance.now() - pdfStart;
	const rawStart = performance.now();
	const { jsPDF, autoTable } = await loadPdfWriter();
	const doc = new jsPDF({ orientation: 'landscape', unit: 'mm', format: 'a4' });
	autoTable(doc, { head: [headings], body: rows.map((row) => row.map(pdfCell)), margin: 14, theme: 'grid', styles: { fontSize: 8, cellPadding: 2 } });
	const rawPdf = doc.output('blob');
	const pdfRaw = performance.now() - rawStart;
	line(
		`PDF ${EXPORT_ROWS} rows`,
		pdfEngine,
		pdfRaw,
		`${Math.round(EXPORT_ROWS / (pdfEngine / 1000))} rows/s, ${doc.getNumberOfPages()} pages, ${(pdf.size / 1e6).toFixed(1)} MB (raw ${(rawPdf.size / 1e6).toFixed(1)} MB), ${updates.length} progress updates`
	);
	report('done');
}

main().catch((error: unknown) => report(`error: ${error instanceof Error ? `${error.message}\n${error.stack}` : String(error)}`));
