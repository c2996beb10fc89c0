// Document-register records as a project holds them: numbers, titles, statuses, disciplines,
// revisions, dates, sizes and authors, generated from a fixed seed so every run sees the same rows.

export interface Person {
	id: string;
	firstName: string;
	lastName: string;
	email: string;
}

export interface DocumentRecord {
	id: string;
	number: string;
	title: string;
	status: string;
	discipline: string;
	revision: string;
	dateModified: string;
	revisionDate: string;
	size: number | null;
	author: Person;
}

function random(seed: number): () => number {
	let state = seed >>> 0;
	return () => {
		state = (state + 0x6d2b79f5) >>> 0;
		let t = state;
		t = Math.imul(t ^ (t >>> 15), t | 1);
		t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
		return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
	};
}

const DISCIPLINES = [
	['ARC', 'Architectural'],
	['CIV', 'Civil'],
	['STR', 'Structural'],
	['MEC', 'Mechanical'],
	['ELE', 'Electrical'],
	['HYD', 'Hydraulic'],
	['FIR', 'Fire'],
	['LAN', 'Landscape'],
	['GEO', 'Geotechnical'],
	['SUR', 'Survey']
] as const;
const TYPES = ['DRG', 'SPC', 'RPT', 'CAL', 'SCH'];
const STATUSES = ['Draft', 'For Review', 'For Review', 'Approved', 'Approved', 'Approved', 'Issued', 'Issued', 'Superseded', 'Obsolete'];
const SUBJECTS = ['Ground floor', 'Level 1', 'Level 2', 'Roof', 'Basement', 'Car park', 'Lobby', 'Plant room', 'Stair 2', 'Facade'];
const THINGS = ['general arrangement', 'pump layout', 'cable tray route', 'footing details', 'set-out plan', 'section A-A', 'hydrant layout', 'reflected ceiling plan', 'drainage plan', 'column schedule', 'valve schedule', 'lighting layout'];
const FIRST = ['Ann', 'Ben', 'Chloe', 'Dev', 'Emma', 'Farid', 'Grace', 'Hiro', 'Isla', 'Jack', 'Kiri', 'Liam', 'Mia', 'Noah', 'Olivia', 'Priya'];
const LAST = ['Adams', 'Baker', 'Chen', 'Dunn', 'Evans', 'Fraser', 'Gupta', 'Hall', 'Ito', 'Jones', 'Khan', 'Lee', 'Moore', 'Nguyen', "O'Brien", 'Patel'];

function pick<T>(next: () => number, list: readonly T[]): T {
	return list[Math.floor(next() * list.length)] as T;
}

export function documentRecords(count: number, seed = 15): DocumentRecord[] {
	const next = random(seed);
	const people: Person[] = Array.from({ length: 120 }, (_, i) => {
		const firstName = pick(next, FIRST);
		const lastName = pick(next, LAST);
		return { id: `u${i}`, firstName, lastName, email: `${firstName}.${lastName}${i}@example.com`.toLowerCase() };
	});
	const start = Date.UTC(2024, 0, 1);
	const span = 730 * 86_400_000;
	const records: DocumentRecord[] = [];
	for (let i = 0; i < count; i += 1) {
		const [code, discipline] = pick(next, DISCIPLINES);
		const modified = start + Math.floor(next() * span);
		const revised = modified - Math.floor(next() * 60) * 86_400_000;
		records.push({
			id: `d${i}`,
			number: `MAV-${code}-${pick(next, TYPES)}-${String(i + 1).padStart(6, '0')}`,
			title: `${pick(next, SUBJECTS)} ${pick(next, THINGS)}${next() < 0.1 ? ', sheet 2 of 3' : ''}`,
			status: pick(next, STATUSES),
			discipline,
			revision: next() < 0.3 ? String.fromCharCode(65 + Math.floor(next() * 6)) : `P${String(1 + Math.floor(next() * 12)).padStart(2, '0')}`,
			dateModified: new Date(modified).toISOString(),
			revisionDate: new Date(revised).toISOString().slice(0, 10),
			size: next() < 0.05 ? null : Math.floor(20_000 + next() * 40_000_000),
			author: pick(next, people)
		});
	}
	return records;
}
