// The transmittal matrix benchmark page. It builds the transmittals answer for 2,000 documents sent across
// 300 mail items to one organisation (each document in about one mail in five), reads it through the page's
// own schema and mounts the real matrix in this web view. It times:
//   first paint      from mounting to the web view having the matrix drawn and laid out
//   scroll frame     one step of scrolling (down, then sideways, then both) until the new cells are drawn
//   frame gaps       the time between animation frames while scrolling continuously (60 Hz is 16.7 ms)
// Each line goes to the benchmark window (or the console in a browser): name  median-ms  worst-ms  target
import '../../client/src/app.css';
import { flushSync, mount } from 'svelte';
import TransmittalMatrix from '$lib/documents/transmittals/TransmittalMatrix.svelte';
import { transmittalsAnswerSchema } from '$lib/documents/transmittals/transmittal-matrix';

const DOCUMENTS = 2_000;
const MAILS = 300;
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
const frame = () => new Promise<number>((resolve) => requestAnimationFrame((t) => resolve(t)));

function line(name: string, samples: number[], target: string): void {
	report(`${name.padEnd(26)}${ms(median(samples)).padEnd(10)}${ms(Math.max(...samples)).padEnd(10)}${target}`);
}

function answer() {
	const mailNumbers = Array.from({ length: MAILS }, (_, i) => `HBC-TX-${String(i + 1).padStart(4, '0')}`);
	const transmittals = Array.from({ length: DOCUMENTS }, (_, d) => {
		const revisions: Record<string, { revision: string; documentId: string }> = {};
		for (let m = d % 5; m < MAILS; m += 5 + (d % 7)) revisions[mailNumbers[m]!] = { revision: String.fromCharCode(65 + (m % 20)), documentId: `doc-${d}-${m}` };
		return { documentNumber: `HBC-2401-ARC-DWG-${String(d + 1).padStart(4, '0')}`, title: `Drawing ${d + 1} of the tower, general arrangement`, revisions };
	});
	return {
		availableOrganisations: [{ id: 'o1', name: 'Kestrel Structural Engineers' }],
		selectedOrganisationId: 'o1',
		organisationName: 'Kestrel Structural Engineers',
		mailTypes: [],
		selectedMailTypes: [],
		mailNumbers,
		mailNumbersInfo: mailNumbers.map((mailNumber, i) => ({ mailNumber, mailId: `m${i}`, dateCreated: new Date(Date.UTC(2025, 0, 1 + i)).toISOString() })),
		transmittals
	};
}

async function main(): Promise<void> {
	report(`transmittal matrix benchmark: ${DOCUMENTS} documents × ${MAILS} mail items; median and worst of ${REPS}`);
	report(`agent: ${navigator.userAgent}; cores: ${navigator.hardwareConcurrency}`);
	const text = JSON.stringify(answer());
	let start = performance.now();
	const data = transmittalsAnswerSchema.parse(JSON.parse(text));
	report(`answer (${(text.length / 1e6).toFixed(1)} MB) read through the page schema in ${ms(performance.now() - start)} ms`);

	start = performance.now();
	mount(TransmittalMatrix, { target: stage, props: { data, scope: { organisationId: 'o', projectId: 'p' } } });
	flushSync();
	void stage.offsetHeight;
	const firstPaint = performance.now() - start;
	await frame();
	report(`${'name'.padEnd(26)}${'median'.padEnd(10)}${'worst'.padEnd(10)}target`);
	report(`${'first paint'.padEnd(26)}${ms(firstPaint).padEnd(10)}${ms(firstPaint).padEnd(10)}< 500 ms  (${stage.querySelectorAll('td').length} cells drawn)`);

	const box = stage.querySelector('[data-testid="transmittal-matrix"]') as HTMLElement;
	const steps: [string, number, number][] = [
		['scroll frame (down)', 0, 900],
		['scroll frame (sideways)', 700, 0],
		['scroll frame (both)', 450, 600]
	];
	for (const [name, dx, dy] of steps) {
		const samples: number[] = [];
		for (let i = 0; i < REPS; i += 1) {
			const t0 = performance.now();
			box.scrollLeft += dx;
			box.scrollTop += dy;
			box.dispatchEvent(new Event('scroll'));
			flushSync();
			void stage.offsetHeight;
			samples.push(performance.now() - t0);
			await frame();
		}
		line(name, samples, '< 16.7 ms');
	}

	// Continuous scrolling at one row per frame: the gaps between frames show dropped ones.
	box.scrollTop = 0;
	box.scrollLeft = 0;
	let last = await frame();
	const gaps: number[] = [];
	for (let i = 0; i < 240; i += 1) {
		box.scrollTop += 36;
		box.scrollLeft += 12;
		const now = await frame();
		gaps.push(now - last);
		last = now;
	}
	line('frame gap while scrolling', gaps, '~16.7 ms');
	report(`  frames over 20 ms: ${gaps.filter((g) => g > 20).length} of ${gaps.length}`);
	report('done');
}

main().catch((error: unknown) => report(`error: ${error instanceof Error ? `${error.message}\n${error.stack}` : String(error)}`));
