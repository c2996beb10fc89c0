// The inbox answer for `count` mail items from a fixed seed: subjects and HTML messages of a
// construction project, senders and two to six recipients from a few organisations, statuses,
// types and attachments, in the shape the inbox reads.
const WORDS = ['slab', 'pour', 'level', 'facade', 'crane', 'lift', 'riser', 'pump', 'station', 'detail', 'footing', 'steel', 'formwork', 'variation', 'delay', 'approval', 'inspection', 'hold point', 'drawing', 'survey'];
const TYPES = ['RFI', 'Instruction', 'Transmittal', 'Notice', 'General'];
const STATUSES = [
	{ id: 's1', name: 'Open', mailStatusStyle: 'default' },
	{ id: 's2', name: 'Closed', mailStatusStyle: 'secondary' },
	{ id: 's3', name: 'Pending', mailStatusStyle: 'outline' },
	{ id: 's4', name: 'Urgent', mailStatusStyle: 'destructive' }
];
const PEOPLE = Array.from({ length: 60 }, (_, index) => ({
	name: `${['Ana', 'Sam', 'Lee', 'Mia', 'Tom', 'Ivy', 'Raj', 'Zoe', 'Max', 'Eli'][index % 10]} ${['Ruiz', 'Okafor', 'Chen', 'Novak', 'Baker', 'Singh'][index % 6]}${index}`,
	email: `person${index}@site${index % 5}.example`,
	organisation: ['Harbour Build', 'Northline Engineers', 'Atelier Ten', 'Coastal Services', 'Metro Council'][index % 5]!
}));

function random(seed: number) {
	let state = seed >>> 0;
	return () => {
		state = (state * 1664525 + 1013904223) >>> 0;
		return state / 2 ** 32;
	};
}

export function inboxAnswer(count: number) {
	const next = random(20_000);
	const pick = <T>(list: readonly T[]) => list[Math.floor(next() * list.length)]!;
	const words = (n: number) => Array.from({ length: n }, () => pick(WORDS)).join(' ');
	const items = Array.from({ length: count }, (_, index) => {
		const from = pick(PEOPLE);
		const recipients = Array.from({ length: 2 + Math.floor(next() * 5) }, (_, position) => ({
			...pick(PEOPLE),
			type: position === 0 || next() < 0.6 ? 'to' : 'cc',
			dateJoined: null,
			avatarUrl: null
		}));
		const status = next() < 0.2 ? null : pick(STATUSES);
		return {
			id: `m${index}`,
			mailNumber: `${pick(TYPES).slice(0, 3).toUpperCase()}-${String(index).padStart(5, '0')}`,
			isDraft: false,
			subject: `${words(3)} ${index}`,
			body: `<p>${words(25)}</p><ul><li>${words(6)}</li><li>${words(6)}</li></ul><p>${words(15)}</p>`,
			dateCreated: new Date(Date.UTC(2025, 0, 1) + index * 3_600_000).toISOString(),
			fromName: from.name,
			fromEmail: from.email,
			fromOrganisation: from.organisation,
			fromUser: { avatarUrl: null, avatarStorageKey: null },
			recipients,
			type: next() < 0.5 ? 'inbound' : 'outbound',
			mailType: { id: 't1', name: pick(TYPES) },
			status,
			attachments: next() < 0.3 ? [{ id: `a${index}`, attachmentType: 'document-reference', name: 'Document: A-101.pdf', size: 1000, referenceId: 'd1' }] : []
		};
	});
	return { success: true, inboxData: { items, mailStatuses: STATUSES, mailTypes: TYPES.map((name, index) => ({ id: `t${index}`, name })) } };
}

export const PEOPLE_NAMES = PEOPLE.map((person) => person.name);
