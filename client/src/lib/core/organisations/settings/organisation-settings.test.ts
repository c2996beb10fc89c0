import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import type { OrganisationRecord } from '$lib/core/identity';
import { OrganisationSettingsFlow } from './organisation-settings.svelte';

const BUILDERS = {
	id: 'o1',
	name: 'Harbour Builders',
	description: 'Commercial fit-outs',
	businessNumber: '51 824 753 556',
	discipline: 'Builder',
	mailPrefix: 'HBC',
	mainOffice: { name: 'Head Office', streetAddress1: '1 Quay St', city: 'Sydney', state: 'NSW', postalCode: '2000', country: 'Australia' }
} as unknown as OrganisationRecord;

function newFlow() {
	const effects = { renamed: vi.fn(), deleted: vi.fn(async () => {}) };
	const flow = new OrganisationSettingsFlow('o1', BUILDERS, effects, { success: vi.fn(), error: vi.fn() });
	return { flow, effects };
}

describe('OrganisationSettingsFlow', () => {
	it.each([
		{
			form: 'info',
			edit: (flow: OrganisationSettingsFlow) => (flow.info.values.description = '  '),
			save: (flow: OrganisationSettingsFlow) => flow.saveInfo(),
			request: {
				method: 'POST',
				path: '/api/organisations/o1/settings/info',
				body: { name: 'Harbour Builders', description: null, businessNumber: '51824753556', discipline: 'Builder' }
			}
		},
		{
			form: 'office',
			edit: (flow: OrganisationSettingsFlow) => (flow.office.values.city = ' Parramatta '),
			save: (flow: OrganisationSettingsFlow) => flow.saveOffice(),
			request: {
				method: 'POST',
				path: '/api/organisations/o1/settings/address',
				body: { name: 'Head Office', streetAddress1: '1 Quay St', city: 'Parramatta', state: 'NSW', postalCode: '2000', country: 'Australia' }
			}
		},
		{
			form: 'prefix',
			edit: (flow: OrganisationSettingsFlow) => (flow.prefix.values.mailPrefix = ''),
			save: (flow: OrganisationSettingsFlow) => flow.savePrefix(),
			request: { method: 'PUT', path: '/api/organisations/o1/mail-prefix', body: { mailPrefix: null } }
		}
	] as const)('saves the $form card as the service takes it', async ({ edit, save, request }) => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow } = newFlow();
		expect(flow.dirty).toBe(false);
		edit(flow);
		expect(flow.dirty).toBe(true);

		expect(await save(flow)).toBe(true);

		expect(service.sent).toEqual([request]);
		expect(flow.dirty).toBe(false);
	});

	it.each([
		{ form: 'info', field: 'name', typed: 'H', message: 'Organisation name must be at least 2 characters.' },
		{ form: 'office', field: 'officeName', typed: ' ', message: 'Office name must be at least 2 characters.' },
		{ form: 'prefix', field: 'mailPrefix', typed: 'TOOLONGPREFIX', message: 'Mail prefix can be a maximum 8 characters.' }
	] as const)('refuses $typed as $field without sending', async ({ form, field, typed, message }) => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow } = newFlow();
		const target = flow[form] as unknown as { values: Record<string, string>; error(field: string): string | null };
		target.values[field] = typed;
		await ({ info: () => flow.saveInfo(), office: () => flow.saveOffice(), prefix: () => flow.savePrefix() })[form]();
		expect(target.error(field)).toBe(message);
		expect(service.sent).toEqual([]);
	});

	it('tells the lists about a new name only once it is saved', async () => {
		fakeService({ status: 400, body: { success: false, error: 'Name already taken' } });
		const { flow, effects } = newFlow();
		flow.info.values.name = 'Harbour Build Co';
		expect(await flow.saveInfo()).toBe(false);
		expect(effects.renamed).not.toHaveBeenCalled();
		expect(flow.info.values.name).toBe('Harbour Build Co');
	});
});
