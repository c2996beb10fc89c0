// The register service's answer for a project of `numbers` document numbers with `revisions`
// revisions each, from a fixed seed: the shape the register reads, with 15 disciplines, the
// project's statuses, authors from a few organisations, dates over two years and sizes.
const DISCIPLINES = [
	'Architecture', 'Structural', 'Civil', 'Mechanical', 'Electrical', 'Hydraulic', 'Fire', 'Landscape',
	'Geotechnical', 'Acoustic', 'Traffic', 'Environmental', 'Surveying', 'Interiors', 'Vertical Transport'
];
const STATUSES = [
	{ name: 'For Construction', documentStatusStyle: 'success' },
	{ name: 'For Review', documentStatusStyle: 'warning' },
	{ name: 'For Information', documentStatusStyle: 'default' },
	{ name: 'Superseded', documentStatusStyle: 'secondary' },
	{ name: 'Rejected', documentStatusStyle: 'destructive' }
];
const TYPES = ['Drawing', 'Specification', 'Report', 'Schedule', 'Calculation'];
const WORDS = ['pump', 'room', 'ground', 'floor', 'plan', 'section', 'detail', 'roof', 'stair', 'core', 'facade', 'pump station', 'switchboard', 'duct', 'riser', 'footing'];
const PEOPLE = [
	['Ana Ruiz', 'Harbour Build'],
	['Sam Okafor', 'Northline Engineers'],
	['Lee Chen', 'Harbour Build'],
	['Mia Novak', 'Atelier Ten'],
	['Tom Baker', 'Coastal Services']
];

function random(seed: number) {
	let state = seed >>> 0;
	return () => {
		state = (state * 1664525 + 1013904223) >>> 0;
		return state / 2 ** 32;
	};
}

export function registerAnswer(numbers: number, revisions: number) {
	const next = random(20261218);
	const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)]!;
	const all: Record<string, unknown>[] = [];
	const current: Record<string, unknown>[] = [];
	const history: Record<string, unknown[]> = {};
	const day = 86_400_000;
	const epoch = Date.UTC(2025, 0, 1);
	for (let n = 0; n < numbers; n += 1) {
		const discipline = DISCIPLINES[n % DISCIPLINES.length]!;
		const number = `${discipline.slice(0, 3).toUpperCase()}-${String(n).padStart(4, '0')}`;
		const title = `${pick(WORDS)} ${pick(WORDS)} ${pick(WORDS)} level ${n % 12}`;
		const type = pick(TYPES);
		const entries: unknown[] = [];
		for (let r = 0; r < revisions; r += 1) {
			const id = `${String(n).padStart(8, '0')}-0000-4000-8000-${String(r).padStart(12, '0')}`;
			const [name, organisation] = pick(PEOPLE);
			const date = new Date(epoch + Math.floor(next() * 700) * day).toISOString();
			const older = r < revisions - 1;
			const pdf = next() < 0.8;
			const row = {
				id,
				documentNumber: number,
				documentName: title,
				fileName: `${number}-R${r}.${pdf ? 'pdf' : 'dwg'}`,
				revision: String(r),
				status: pick(STATUSES).name,
				discipline,
				type,
				dateModified: date,
				dateCreated: date,
				revisionDate: next() < 0.9 ? date : null,
				createdBy: name,
				size: Math.floor(next() * 40_000_000),
				author: { name, email: `${name!.split(' ')[0]!.toLowerCase()}@example.test`, avatarUrl: null, organisation },
				organisation,
				organisationId: 'org',
				authorOrganisationId: organisation,
				projectId: 'p',
				hasMail: next() < 0.5,
				hasAnnotations: next() < 0.1,
				isOlderRevision: older,
				obsolete: 0,
				contentType: pdf ? 'application/pdf' : 'application/acad'
			};
			all.push(row);
			if (!older) current.push(row);
			entries.push({ documentId: id, revision: row.revision, revisionDate: row.revisionDate, hasMail: row.hasMail });
		}
		history[number] = entries;
	}
	return { success: true, documents: { data: current, allDocuments: all }, documentStatuses: STATUSES, revisionHistory: history, hasDocumentSettings: true };
}
