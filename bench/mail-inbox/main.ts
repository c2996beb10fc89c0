// The mail inbox benchmark page. It builds the inbox answer for 20,000 mail items, reads it
// through the inbox's own schema, and shows it in the real register table with the inbox's own
// columns. It times, from the call until the web view has the new rows drawn and laid out:
//   search keystroke      the content search (subject and message text) on one more or one less letter
//   recipients filter     choosing one more or one fewer person in the recipients filter
// Each line goes to the benchmark window (or the console in a browser): name  median-ms  max-ms  target
import '../../client/src/app.css';
import { flushSync, mount, unmount } from 'svelte';
import RegisterTable from '$lib/shared/register/RegisterTable.svelte';
import { RegisterState, type RegisterAddress } from '$lib/shared/register/register-state.svelte';
import { mailColumns } from '$lib/mail/inbox/mail-columns';
import { INBOX } from '$lib/mail/inbox/mail-register.svelte';
import { inboxAnswerSchema, styleTone, type InboxRow } from '$lib/mail/mail-data';
import { inboxAnswer, PEOPLE_NAMES } from './answer';

const COUNT = 20_000;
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
	report(`${name.padEnd(26)}${ms(median(samples)).padEnd(10)}${ms(Math.max(...samples)).padEnd(10)}< ${target} ms`);
}

function drawn(change: () => void): number {
	const start = performance.now();
	change();
	flushSync();
	void stage.offsetHeight;
	return performance.now() - start;
}

async function sample(change: (i: number) => void): Promise<number[]> {
	const samples: number[] = [];
	for (let i = -2; i < REPS; i += 1) {
		const time = drawn(() => change(i));
		if (i >= 0) samples.push(time);
		await frame();
		await idle();
	}
	return samples;
}

async function main(): Promise<void> {
	report(`mail inbox benchmark: ${COUNT} mail items; median and worst of ${REPS}`);
	report(`agent: ${navigator.userAgent}; cores: ${navigator.hardwareConcurrency}`);

	const text = JSON.stringify(inboxAnswer(COUNT));
	let start = performance.now();
	const data = inboxAnswerSchema.parse(JSON.parse(text)).inboxData;
	report(`answer (${(text.length / 1e6).toFixed(1)} MB) read through the inbox schema in ${ms(performance.now() - start)} ms`);
	const rows: InboxRow[] = data.items;

	let url = new URL('bench://localhost/o/p/mail/inbox');
	const address: RegisterAddress = { url: () => url, go: (href) => (url = new URL(href, url)) };
	const columns = mailColumns({ href: (row) => `#${row.id}`, person: () => {}, menu: () => [], tone: (row) => styleTone(row.status?.mailStatusStyle) });
	const register = new RegisterState<InboxRow>(
		() => ({ data: rows, columns, searchColumn: 'content', defaultSorting: [{ id: 'dateCreated', desc: true }], selectable: true }),
		address
	);

	start = performance.now();
	const list = mount(RegisterTable, { target: stage, props: { state: register } });
	flushSync();
	await frame();
	report(`first display in ${ms(performance.now() - start)} ms (${register.filteredCount} rows, ${stage.querySelectorAll('tr[data-testid="register-row"]').length} drawn)`);
	report(`${'name'.padEnd(26)}${'median'.padEnd(10)}${'worst'.padEnd(10)}target`);

	// Typing the fourth letter of a word found in message text, then taking it back.
	const words = ['for', 'form'];
	line('search keystroke', await sample((i) => register.setSearch(words[(i + 2) % 2]!)), 100);
	report(`  search "${register.search}": ${register.filteredCount} of ${rows.length} rows`);

	// With the search on, one more and one fewer person in the recipients filter.
	const chosen = [PEOPLE_NAMES[3]!, PEOPLE_NAMES[17]!];
	line('recipients filter', await sample((i) => register.setFilter('recipients', (i + 2) % 2 === 0 ? chosen.slice(0, 1) : chosen)), 100);
	report(`  recipients ${chosen.join(', ')} with "${register.search}": ${register.filteredCount} rows`);

	register.setFilter('recipients', []);
	line('search, no filter', await sample((i) => register.setSearch(['hold', 'hold p'][(i + 2) % 2]!)), 100);
	unmount(list);
	report(`  (${INBOX.tableKey})`);
	report('done');
}

main().catch((error: unknown) => report(`error: ${error instanceof Error ? `${error.message}\n${error.stack}` : String(error)}`));
