import { describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import { AddProjectFlow, VALUE_REQUIRED } from './add-project.svelte';

function newFlow() {
	const onCreated = vi.fn();
	const notify = { success: vi.fn(), error: vi.fn() };
	const flow = new AddProjectFlow('o1', onCreated, notify);
	flow.naming.values.name = ' Harbour Tower ';
	flow.naming.values.projectValue = '2,500,000.5';
	return { flow, onCreated, notify };
}

describe('AddProjectFlow', () => {
	it('creates the project, saves the details given and switches the templates on', async () => {
		const service = fakeService({ status: 200, body: { success: true, projectId: 'p9', organisationId: 'o1' } }, { status: 200, body: { success: true } });
		const { flow, onCreated } = newFlow();

		expect(await flow.create()).toBe(true);
		expect([flow.wizard.step, flow.created, onCreated.mock.calls.length]).toEqual(['details', { projectId: 'p9', organisationId: 'o1' }, 1]);

		flow.details.values.projectCode = 'HT-1';
		flow.details.values.start = '2026-07-01';
		expect(await flow.saveDetails()).toBe(true);
		expect(await flow.activateTemplates()).toBe(true);
		expect(flow.wizard.step).toBe('complete');

		expect(service.sent).toEqual([
			{ method: 'POST', path: '/api/add-project', body: { name: 'Harbour Tower', projectValue: '2500000.50', projectCurrency: 'AUD', organisationId: 'o1' } },
			{
				method: 'POST',
				path: '/api/projects/p9/settings/info',
				body: {
					name: 'Harbour Tower',
					projectValue: '2500000.50',
					projectCurrency: 'AUD',
					projectCode: 'HT-1',
					description: null,
					projectStartDate: '2026-07-01',
					projectEndDate: null
				}
			},
			{ method: 'POST', path: '/api/projects/p9/activate-templates', body: { organisationId: 'o1' } }
		]);
	});

	it('moves past empty details without sending them', async () => {
		const service = fakeService({ status: 200, body: { success: true, projectId: 'p9' } });
		const { flow } = newFlow();
		await flow.create();
		expect(await flow.saveDetails()).toBe(true);
		expect(flow.wizard.step).toBe('tools');
		expect(service.sent.map((request) => request.path)).toEqual(['/api/add-project']);
	});

	it.each([
		{ typed: '', message: VALUE_REQUIRED },
		{ typed: '12,5', message: 'Enter an amount such as 1,234.50 (commas only between thousands).' },
		{ typed: '1.234.5', message: 'Enter an amount such as 1,234.50 (commas only between thousands).' },
		{ typed: '99.999', message: 'Use no more than two decimal places.' }
	])('refuses the value $typed without creating anything', async ({ typed, message }) => {
		const service = fakeService({ status: 200, body: { success: true, projectId: 'p9' } });
		const { flow } = newFlow();
		flow.naming.values.projectValue = typed;
		expect(await flow.create()).toBe(false);
		expect(flow.naming.error('projectValue')).toBe(message);
		expect(service.sent).toEqual([]);
	});

	it.each([
		{ what: 'a refusal', status: 403, body: { success: false, error: 'Only hosts can create projects' }, shown: 'Only hosts can create projects' },
		{ what: 'an answer without the new project', status: 200, body: { success: true }, shown: 'Failed to create project' }
	])('stays on the first step with the input after $what', async ({ status, body, shown }) => {
		fakeService({ status, body });
		const { flow, notify, onCreated } = newFlow();
		expect(await flow.create()).toBe(false);
		expect(notify.error).toHaveBeenCalledWith(shown);
		expect([flow.wizard.step, flow.naming.values.name, onCreated.mock.calls.length]).toEqual(['name', ' Harbour Tower ', 0]);
	});
});
