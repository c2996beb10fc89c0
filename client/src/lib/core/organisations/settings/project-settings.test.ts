import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import type { ProjectRecord } from '$lib/core/identity';
import { ProjectSettingsFlow } from './project-settings.svelte';

const TOWER = {
	id: 'p1',
	name: 'Tower',
	projectValue: '2500000.5',
	projectCurrency: 'AUD',
	projectCode: 'T-1',
	description: null,
	projectStartDate: '2026-07-01',
	projectEndDate: null,
	address: { streetAddress1: '1 Main St', city: 'Sydney', state: 'NSW', postalCode: '2000', country: 'Australia' }
} as unknown as ProjectRecord;

function newFlow(project: ProjectRecord = TOWER) {
	const effects = { renamed: vi.fn(), archived: vi.fn(async () => {}), deleted: vi.fn(async () => {}) };
	const notify = { success: vi.fn(), error: vi.fn() };
	const flow = new ProjectSettingsFlow({ organisationId: 'o1', projectId: 'p1' }, project, effects, notify);
	return { flow, effects, notify };
}

describe('ProjectSettingsFlow', () => {
	it('starts from the record with nothing unsaved, and saves the information as the service takes it', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow, effects, notify } = newFlow();
		expect([flow.dirty, flow.info.values.projectValue, flow.info.values.start]).toEqual([false, '2500000.5', '2026-07-01']);

		flow.info.values.name = '  Tower Stage 2 ';
		flow.info.values.projectValue = '$2,600,000.5';
		flow.info.values.end = '2027-01-31';
		expect(flow.dirty).toBe(true);
		expect(await flow.saveInfo()).toBe(true);

		expect(service.sent).toEqual([
			{
				method: 'POST',
				path: '/api/projects/p1/settings/info',
				body: {
					name: 'Tower Stage 2',
					projectValue: '2600000.50',
					projectCurrency: 'AUD',
					projectCode: 'T-1',
					description: null,
					projectStartDate: '2026-07-01',
					projectEndDate: '2027-01-31'
				}
			}
		]);
		expect(effects.renamed).toHaveBeenCalledWith('p1', 'Tower Stage 2');
		expect(notify.success).toHaveBeenCalledWith('Project information updated');
		expect(flow.dirty).toBe(false);
	});

	it.each([
		{ field: 'projectValue', typed: '1.234.5', message: 'Enter an amount such as 1,234.50 (commas only between thousands).' },
		{ field: 'projectValue', typed: '12,5', message: 'Enter an amount such as 1,234.50 (commas only between thousands).' },
		{ field: 'projectValue', typed: '10.005', message: 'Use no more than two decimal places.' },
		{ field: 'projectValue', typed: '0', message: 'Project value must be greater than zero.' },
		{ field: 'end', typed: '2026-06-30', message: 'End date cannot be before start date' },
		{ field: 'end', typed: '07/01/2026', message: 'Write the month as a word, e.g. 01 Jul 2026.' },
		{ field: 'name', typed: ' ', message: 'Project name is required.' }
	] as const)('refuses $typed in $field without sending', async ({ field, typed, message }) => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { flow } = newFlow();
		flow.info.values[field] = typed;

		expect(await flow.saveInfo()).toBe(false);

		expect(flow.info.error(field)).toBe(message);
		expect(service.sent).toEqual([]);
	});

	it('leaves the value out for someone the service shows no value to', async () => {
		const service = fakeService({ status: 200, body: { success: true } });
		const { projectValue: _hidden, ...withoutValue } = TOWER as unknown as Record<string, unknown>;
		const { flow } = newFlow(withoutValue as unknown as ProjectRecord);

		expect(flow.showsValue).toBe(false);
		expect(await flow.saveInfo()).toBe(true);
		expect(service.sent[0]?.body).not.toHaveProperty('projectValue');
	});

	it('keeps the typed information when the service refuses it', async () => {
		fakeService({ status: 409, body: { success: false, error: 'Project code already used', form: { errors: { projectCode: ['Already used'] } } } });
		const { flow, notify, effects } = newFlow();
		flow.info.values.projectCode = 'T-2';

		expect(await flow.saveInfo()).toBe(false);

		expect(notify.error).toHaveBeenCalledWith('Project code already used');
		expect([flow.info.values.projectCode, flow.dirty, flow.info.error('projectCode')]).toEqual(['T-2', true, 'Already used']);
		expect(effects.renamed).not.toHaveBeenCalled();
	});

	it.each([
		{ action: 'archive', dialog: 'archiving', path: '/api/projects/p1/archive', effect: 'archived' },
		{ action: 'remove', dialog: 'deleting', path: '/api/projects/delete', effect: 'deleted' }
	] as const)('$action closes its dialog only when the service agrees', async ({ action, dialog, path, effect }) => {
		for (const [status, body, agreed] of [
			[500, { success: false, error: 'Storage is unavailable' }, false],
			[200, { success: true }, true]
		] as const) {
			const service = fakeService({ status: status, body: body });
			const { flow, effects, notify } = newFlow();
			flow[dialog].show(true);

			expect(await flow[action]()).toBe(agreed);

			expect(service.sent[0]?.path).toBe(path);
			expect(flow[dialog].open).toBe(!agreed);
			expect(effects[effect]).toHaveBeenCalledTimes(agreed ? 1 : 0);
			if (!agreed) expect(notify.error).toHaveBeenCalledWith('Storage is unavailable');
		}
	});
});
