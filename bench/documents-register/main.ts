// The document register benchmark page. It builds the register service's answer for 10,000
// revisions (1,000 document numbers × 10 revisions, 15 disciplines), reads it through the
// register's own schema, and shows it the way the register page does: the real register table
// (grouped by discipline, every group open, history on) and the real tile view, laid out by the
// interface's styles in this web view. It times, from the call to the moment the web view has the
// new rows drawn and laid out:
//   search keystroke  the list view re-filtering on one more (or one less) letter
//   tile filter+page  the tile view's search, a status filter and a page of 20
// Each line goes to the benchmark window (or the console in a browser): name  median-ms  max-ms  target
import '../../client/src/app.css';
import { flushSync, mount } from 'svelte';
import RegisterTable from '$lib/shared/register/RegisterTable.svelte';
import { RegisterState, type RegisterAddress } from '$lib/shared/register/register-state.svelte';
import { documentColumns } from '$lib/documents/register/document-columns';
import { DOCUMENT_REGISTER, statusTones } from '$lib/documents/register/document-register';
import { registerAnswerSchema, visibleRows, type RegisterRow } from '$lib/documents/register/document-rows';
import TileView from '$lib/documents/register/tiles/TileView.svelte';
import { EMPTY_TILE_QUERY, tilePage } from '$lib/documents/register/tiles/tile-view';
import { registerAnswer } from './answer';

const NUMBERS = 1_000;
const REVISIONS = 10;
const REPS = 15;

declare global {
	interface Window {
		webkit?: { messageHandlers?: { bench?: { postMessage(text: string): void } } };
	}
}

const out = document.getElementById('out') as HTMLElement;
const stage = document.getElementById('stage') as HTMLElement;

function report(line: string): void {
	out.textContent += `\n${line}`;
	const bench = window.webkit?.messageHandlers?.bench;
	if (bench) bench.postMessage(line);
	else console.log(line);
}

const ms = (value: number) => value.toFixed(value < 10 ? 2 : 1);
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? Number.NaN;
const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));
const idle = () => new Promise((resolve) => setTimeout(resolve, 20));

function line(name: string, samples: number[], target: number): void {
	const worst = Math.max(...samples);
	report(`${name.padEnd(26)}${ms(median(samples)).padEnd(10)}${ms(worst).padEnd(10)}< ${target} ms`);
}

/** Runs `change`, then lets Svelte write the DOM and the web view lay it out; the time until then. */
function drawn(change: () => void): number {
	const start = performance.now();
	change();
	flushSync();
	void stage.offsetHeight;
	return performance.now() - start;
}

async function main(): Promise<void> {
	report(`document register benchmark: ${NUMBERS} numbers × ${REVISIONS} revisions, 15 disciplines, history on; median and worst of ${REPS}`);
	report(`agent: ${navigator.userAgent}; cores: ${navigator.hardwareConcurrency}`);

	const text = JSON.stringify(registerAnswer(NUMBERS, REVISIONS));
	let start = performance.now();
	const data = registerAnswerSchema.parse(JSON.parse(text));
	report(`answer (${(text.length / 1e6).toFixed(1)} MB) read through the register schema in ${ms(performance.now() - start)} ms`);
	const rows = visibleRows(data, true);

	let url = new URL('bench://localhost/o/p/documents/register');
	const address: RegisterAddress = { url: () => url, go: (href) => (url = new URL(href, url)) };
	const columns = documentColumns({ open: () => {}, person: () => {}, organisation: () => {}, documentHref: (id) => `#${id}`, menu: () => ({ download() {}, preview() {}, edit() {}, properties() {}, markObsolete() {} }) });
	const register = new RegisterState<RegisterRow>(
		() => ({
			data: rows,
			columns,
			searchColumn: DOCUMENT_REGISTER.searchColumn,
			defaultGrouping: [...DOCUMENT_REGISTER.defaultGrouping],
			defaultSorting: [...DOCUMENT_REGISTER.defaultSorting],
			defaultExpanded: true,
			meta: { revisionHistory: data.revisionHistory, showAllRevisions: true, statusTones: statusTones(data.documentStatuses) },
			selectable: true
		}),
		address
	);

	start = performance.now();
	const list = mount(RegisterTable, { target: stage, props: { state: register } });
	flushSync();
	await frame();
	report(`list view first display in ${ms(performance.now() - start)} ms (${register.filteredCount} rows, ${stage.querySelectorAll('tr[data-testid="register-row"]').length} drawn)`);
	report(`${'name'.padEnd(26)}${'median'.padEnd(10)}${'worst'.padEnd(10)}target`);

	// Typing the third letter, then taking it back: every sample is a real change of the rows.
	const words = ['pu', 'pum'];
	const keystrokes: number[] = [];
	for (let i = -2; i < REPS; i += 1) {
		const time = drawn(() => register.setSearch(words[(i + 2) % 2]!));
		if (i >= 0) keystrokes.push(time);
		await frame();
		await idle();
	}
	line('search keystroke', keystrokes, 100);
	report(`  search "${register.search}": ${register.filteredCount} of ${rows.length} rows`);
	const unmount = (await import('svelte')).unmount;
	await unmount(list);
	stage.textContent = '';

	// The tile view's rules alone, and then the component in the web view.
	const statuses = data.documentStatuses.map((status) => status.name);
	const pure: number[] = [];
	for (let i = -2; i < REPS; i += 1) {
		const t0 = performance.now();
		tilePage(rows, { ...EMPTY_TILE_QUERY, search: words[(i + 2) % 2]!, values: { status: [statuses[i % 3 === 0 ? 0 : 1]!] }, groupBy: 'discipline' });
		if (i >= 0) pure.push(performance.now() - t0);
	}
	line('tile filter+page (rules)', pure, 50);

	mount(TileView, { target: stage, props: { register, rows, thumbnailPath: () => 'bench://none', onopen: () => {} } });
	flushSync();
	await frame();
	const input = stage.querySelector('input[type="search"]') as HTMLInputElement;
	const tiles: number[] = [];
	for (let i = -2; i < REPS; i += 1) {
		const time = drawn(() => {
			input.value = words[(i + 2) % 2]!;
			input.dispatchEvent(new Event('input', { bubbles: true }));
		});
		if (i >= 0) tiles.push(time);
		await frame();
		await idle();
	}
	line('tile search+page (drawn)', tiles, 50);
	report(`  ${stage.querySelectorAll('[data-testid="document-tile"]').length} tiles drawn`);
	report('done');
}

main().catch((error: unknown) => report(`error: ${error instanceof Error ? `${error.message}\n${error.stack}` : String(error)}`));
