// The upload grid benchmark page: the real grid view of the upload page over 500 stored entries,
// each with its loaded form, laid out by the interface's styles in this web view. It times, from
// the edit to the moment the web view has the row redrawn and laid out, one cell edit together
// with what it recomputes: the row's "Unsaved" badge, "Save Changes ({n})" and the Register and
// Temp readiness texts. Each line: name  median-ms  max-ms  target
import '../../client/src/app.css';
import { flushSync, mount } from 'svelte';
import UploadGrid from '$lib/documents/upload/UploadGrid.svelte';
import { DocumentUploadFlow, type UploadNotifier } from '$lib/documents/upload/upload-flow.svelte';

const ENTRIES = 500;
const REPS = 30;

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
const idle = () => new Promise((resolve) => setTimeout(resolve, 20));

function line(name: string, samples: number[], target: number): void {
	report(`${name.padEnd(30)}${ms(median(samples)).padEnd(10)}${ms(Math.max(...samples)).padEnd(10)}< ${target} ms`);
}

const quiet: UploadNotifier = { success() {}, error() {}, info() {}, lasting: () => 0, dismiss() {} };

async function main(): Promise<void> {
	report(`upload grid benchmark: ${ENTRIES} entries with loaded forms; median and worst of ${REPS}`);
	report(`agent: ${navigator.userAgent}; cores: ${navigator.hardwareConcurrency}`);
	const flow = new DocumentUploadFlow({ organisationId: 'o', projectId: 'p', mode: 'plain', notifier: quiet });
	flow.options = {
		types: ['Drawing', 'Report', 'Specification'].map((label, index) => ({ value: `t${index}`, label, badge: 'Project' as const })),
		statuses: ['Draft', 'For Review', 'Approved'].map((label, index) => ({ value: `s${index}`, label, badge: 'Project' as const })),
		disciplines: ['Civil', 'Structural', 'Electrical'].map((label, index) => ({ value: `d${index}`, label, badge: 'Org' as const })),
		organisations: [{ value: 'org', label: 'Harbour Build', badge: 'Project' as const }]
	};
	for (let index = 0; index < ENTRIES; index++) {
		const id = `e${index}`;
		flow.list.entries.push({
			id, documentId: `doc-${index}`, key: `documents/${id}-plan.pdf`, name: `A-${100 + index} plan.pdf`, size: 250_000,
			type: 'application/pdf', progress: 100, uploadStatus: 'success', speed: 0, lastLoaded: 0, lastTime: 0, error: ''
		});
		const values = {
			documentNumber: `A-${100 + index}`, title: `Plan ${index}`, typeId: 't0', revision: 'A', revisionDate: '2026-03-01',
			statusId: 's0', disciplineId: `d${index % 3}`, authorOrganisationId: 'org', notes: ''
		};
		flow.forms[id] = { values: { ...values }, saved: { ...values } };
		flow.selected[id] = true;
		flow.records[id] = { registerId: '', organisationUserId: '', createdHere: true, kept: false };
	}
	let start = performance.now();
	mount(UploadGrid, { target: stage, props: { flow } });
	flushSync();
	void stage.offsetHeight;
	report(`first paint of the grid: ${ms(performance.now() - start)} ms, ${stage.querySelectorAll('[data-testid="upload-grid-row"]').length} of ${ENTRIES} rows drawn`);
	report(`load: measured on a shared machine; compare the median with the target, not the worst`);

	const readinessText = () => `${flow.registerReadiness.text} ${flow.temporaryReadiness.text} ${flow.changedRows.length}`;
	const samples: number[] = [];
	for (let rep = 0; rep < REPS; rep++) {
		await idle();
		const id = `e${(rep * 7) % 20}`;
		start = performance.now();
		flow.setField(id, 'title', rep % 2 === 0 ? `Changed ${rep}` : `Plan ${(rep * 7) % 20}`);
		flushSync();
		readinessText();
		void stage.offsetHeight;
		samples.push(performance.now() - start);
	}
	line('cell edit + dirty + readiness', samples, 16);
	report('done');
}

main().catch((error: unknown) => report(`error: ${error instanceof Error ? error.stack : String(error)}`));
