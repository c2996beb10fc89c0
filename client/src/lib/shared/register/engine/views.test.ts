import { describe, expect, it } from 'vitest';
import { fakeService } from '$test/fake-service';
import { groupViews, savedViewSchema, stillActive, viewConfig, viewState, visibilityChoices, type SavedView, type ViewState } from './views';
import { createView, deleteView, listViews, renameView, updateViewConfig } from './views-service';

const empty: ViewState = { sorting: [], columnFilters: [], grouping: [], columnVisibility: {} };

describe('view configuration', () => {
	it('stores each part only when it is not empty, and only hidden columns', () => {
		expect(viewConfig(empty)).toEqual({});
		expect(viewConfig({ ...empty, columnVisibility: { status: true, size: true } })).toEqual({});
		expect(
			viewConfig({
				sorting: [{ id: 'number', desc: true }],
				columnFilters: [{ id: 'status', value: ['Open'] }],
				grouping: ['discipline'],
				columnVisibility: { size: false, status: true }
			})
		).toEqual({
			sorting: [{ id: 'number', desc: true }],
			columnFilters: [{ id: 'status', value: ['Open'] }],
			grouping: ['discipline'],
			columnVisibility: { size: false }
		});
	});

	it('applies missing parts as empty', () => {
		expect(viewState({ grouping: ['status'] })).toEqual({ ...empty, grouping: ['status'] });
	});

	it.each<[Partial<ViewState>, boolean]>([
		[{}, false],
		[{ columnVisibility: { size: true } }, false],
		[{ columnVisibility: { size: false } }, true],
		[{ sorting: [{ id: 'a', desc: false }] }, true],
		[{ columnFilters: [{ id: 'a', value: 'x' }] }, true],
		[{ grouping: ['a'] }, true]
	])('a table with %j keeps its view active: %s', (state, active) => {
		expect(stillActive({ ...empty, ...state })).toBe(active);
	});
});

const view = (id: string, name: string, scope: SavedView['scope']): SavedView =>
	savedViewSchema.parse({ id, name, scope, tableKey: 'documents', config: {} });

describe('views menu', () => {
	it('groups views by scope, only groups with views, matching the search', () => {
		const views = [view('1', 'Overdue', 'user'), view('2', 'Open items', 'organisation'), view('3', 'Mine open', 'user')];
		expect(groupViews(views).map((group) => [group.heading, group.views.map((v) => v.id)])).toEqual([
			['Organisation', ['2']],
			['My Views', ['1', '3']]
		]);
		expect(groupViews(views, ' OPEN').map((group) => [group.heading, group.views.map((v) => v.id)])).toEqual([
			['Organisation', ['2']],
			['My Views', ['3']]
		]);
	});

	it.each([
		[{}, ['Only me']],
		[{ organisationId: 'o1' }, ['Only me', 'Organisation (admin only)']],
		[{ organisationId: 'o1', projectId: 'p1' }, ['Only me', 'Project members', 'Organisation (admin only)']]
	])('offers the visibility choices of page %j', (page, labels) => {
		expect(visibilityChoices(page).map((choice) => choice.label)).toEqual(labels);
	});
});

const stored = { id: 9, name: 'Overdue', scope: 'project', tableKey: 'documents', organisationId: 'o1', projectId: 'p1', config: { grouping: ['status'] } };
const place = { tableKey: 'documents', organisationId: 'o1', projectId: 'p1' };

describe('saved views on the service', () => {
	it('lists the views of the register and the page', async () => {
		const service = fakeService({ status: 200, body: { success: true, data: [stored] } });
		expect(await listViews(place)).toEqual([{ ...stored, id: '9' }]);
		expect(service.sent[0]?.path).toBe('/api/data-table-presets?tableKey=documents&organisationId=o1&projectId=p1');
	});

	it.each([[{ status: 500, body: { success: false, error: 'Broken' } }], ['unreachable' as const]])('lists no views when listing fails', async (answer) => {
		fakeService(answer);
		expect(await listViews({ tableKey: 'documents' })).toEqual([]);
	});

	it('creates a view with the trimmed name', async () => {
		const service = fakeService({ status: 200, body: { success: true, data: stored } });
		const created = await createView(place, { name: '  Overdue ', scope: 'project', config: { grouping: ['status'] } });
		expect(created).toMatchObject({ ok: true, value: { id: '9', name: 'Overdue' } });
		expect(service.sent).toEqual([
			{
				method: 'POST',
				path: '/api/data-table-presets',
				body: { name: 'Overdue', scope: 'project', tableKey: 'documents', organisationId: 'o1', projectId: 'p1', config: { grouping: ['status'] } }
			}
		]);
	});

	it('updates, renames and deletes by id', async () => {
		const service = fakeService({ status: 200, body: { success: true, data: stored } });
		await updateViewConfig('9', { sorting: [{ id: 'a', desc: false }] });
		await renameView('9', ' Late ');
		await deleteView('9');
		expect(service.sent).toEqual([
			{ method: 'PATCH', path: '/api/data-table-presets/9', body: { config: { sorting: [{ id: 'a', desc: false }] } } },
			{ method: 'PATCH', path: '/api/data-table-presets/9', body: { name: 'Late' } },
			{ method: 'DELETE', path: '/api/data-table-presets/9', body: undefined }
		]);
	});

	it.each([
		['save', () => createView(place, { name: 'x', scope: 'organisation', config: {} }), 'Failed to save view'],
		['update', () => updateViewConfig('9', {}), 'Failed to update view'],
		['rename', () => renameView('9', 'x'), 'Failed to rename view'],
		['delete', () => deleteView('9'), 'Failed to delete view']
	])('a failed %s shows the service error, else its own text', async (_name, operation, fixed) => {
		fakeService({ status: 403, body: { success: false, error: 'Only administrators can share with the organisation' } });
		expect(await operation()).toMatchObject({ ok: false, error: 'Only administrators can share with the organisation' });
		fakeService({ status: 500, body: {} });
		expect(await operation()).toMatchObject({ ok: false, error: fixed });
	});
});
