import { describe, expect, it } from 'vitest';
import { fakeService } from '$test/fake-service';
import { loadAdmins, personName } from './administrators';

describe('personName', () => {
	it.each([
		[{ firstName: 'Ana', lastName: 'Reyes' }, 'Ana Reyes'],
		[{ firstName: 'Ana', lastName: ' ' }, 'Ana'],
		[{ lastName: 'Reyes' }, 'Reyes'],
		[{ name: 'A. Reyes' }, 'A. Reyes'],
		[{ email: 'ana@example.com' }, 'ana@example.com'],
		[{}, 'Unknown User']
	])('%j → %s', (person, expected) => {
		expect(personName(person)).toBe(expected);
	});
});

describe('loadAdmins', () => {
	it('offers only members who are not administrators yet', async () => {
		const service = fakeService({
			status: 200,
			body: { success: true, admins: [{ id: 'a1', userId: 'u1' }], members: [{ userId: 'u1' }, { userId: 'u2' }] }
		});
		const loaded = await loadAdmins('project', 'p1');
		expect(loaded).toMatchObject({ ok: true, value: { admins: [{ id: 'a1', userId: 'u1' }], candidates: [{ userId: 'u2' }] } });
		expect(service.sent[0]?.path).toBe('/api/projects/admins?projectId=p1');
	});
});
