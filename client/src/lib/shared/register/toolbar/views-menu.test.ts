import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeService } from '$test/fake-service';
import type { SavedView, ViewState } from '../engine';
import { ViewsMenuState, type ViewCalls, type ViewsRegister } from './views-menu.svelte';

const hiddenStatus: ViewState = { sorting: [{ id: 'name', desc: false }], columnFilters: [], grouping: [], columnVisibility: { status: false, name: true } };
const view = (id: string, name: string, scope: SavedView['scope'] = 'user'): SavedView => ({
	id,
	name,
	scope,
	tableKey: 'people',
	organisationId: 'o1',
	projectId: null,
	config: {}
});

function register(active: SavedView | null = null): ViewsRegister & { active: SavedView | null } {
	return {
		active,
		viewState: hiddenStatus,
		get activeView() {
			return this.active;
		},
		applyView: vi.fn(),
		setActiveView(next) {
			this.active = next;
		},
		clearView: vi.fn()
	};
}

function menu(subject: ViewsRegister, calls?: ViewCalls) {
	const notices: string[] = [];
	const notifier = { success: (text: string) => notices.push(`ok: ${text}`), error: (text: string) => notices.push(`error: ${text}`) };
	const state = new ViewsMenuState(subject, () => ({ tableKey: 'people', organisationId: 'o1' }), calls, notifier);
	return { state, notices };
}

afterEach(() => vi.restoreAllMocks());

describe('the views menu', () => {
	it('saves the current configuration, adds the view and makes it active', async () => {
		const { sent } = fakeService(
			{ status: 200, body: { success: true, data: [view('v1', 'Mine')] } },
			{ status: 201, body: { success: true, data: view('v2', 'Overdue', 'organisation') } }
		);
		const subject = register();
		const { state, notices } = menu(subject);
		await state.load();
		expect(await state.save('  Overdue ', 'organisation')).toBe(true);
		expect(sent[1]).toMatchObject({
			method: 'POST',
			path: '/api/data-table-presets',
			body: { name: 'Overdue', scope: 'organisation', tableKey: 'people', config: { sorting: [{ id: 'name', desc: false }], columnVisibility: { status: false } } }
		});
		expect(state.views.map((each) => each.id)).toEqual(['v1', 'v2']);
		expect(subject.active?.id).toBe('v2');
		expect(notices).toEqual(['ok: View saved']);
	});

	it.each([
		['save', (state: ViewsMenuState) => state.save('X', 'user'), { error: 'Only admins may share with the organisation' }, 'Only admins may share with the organisation'],
		['update', (state: ViewsMenuState) => state.update(view('v1', 'Mine')), {}, 'Failed to update view'],
		['rename', (state: ViewsMenuState) => state.rename(view('v1', 'Mine'), 'New'), {}, 'Failed to rename view'],
		['delete', (state: ViewsMenuState) => state.remove(view('v1', 'Mine')), {}, 'Failed to delete view']
	])('a refused %s shows the service text or the fixed one and keeps the list', async (_name, act, answer, notice) => {
		fakeService({ status: 200, body: { success: true, data: [view('v1', 'Mine')] } }, { status: 403, body: { success: false, ...answer } });
		const subject = register(view('v1', 'Mine'));
		const { state, notices } = menu(subject);
		await state.load();
		expect(await act(state)).toBe(false);
		expect(notices).toEqual([`error: ${notice}`]);
		expect(state.views.map((each) => each.name)).toEqual(['Mine']);
		expect(subject.active?.id).toBe('v1');
	});

	it('renames in place and deleting the active view deactivates it', async () => {
		fakeService(
			{ status: 200, body: { success: true, data: [view('v1', 'Mine'), view('v2', 'Theirs', 'project')] } },
			{ status: 200, body: { success: true, data: view('v1', 'Renamed') } },
			{ status: 200, body: { success: true } }
		);
		const subject = register(view('v1', 'Mine'));
		const { state, notices } = menu(subject);
		await state.load();
		await state.rename(view('v1', 'Mine'), 'Renamed');
		expect(state.views.map((each) => each.name)).toEqual(['Renamed', 'Theirs']);
		expect(subject.active?.name).toBe('Renamed');
		await state.remove(view('v1', 'Renamed'));
		expect(state.views.map((each) => each.id)).toEqual(['v2']);
		expect(subject.active).toBeNull();
		expect(notices).toEqual(['ok: View renamed', 'ok: View deleted']);
	});

	it('keeps the answer of the latest listing when an earlier one comes back last', async () => {
		const answers: ((views: SavedView[]) => void)[] = [];
		const calls = { list: () => new Promise<SavedView[]>((resolve) => answers.push(resolve)) } as unknown as ViewCalls;
		const { state } = menu(register(), calls);
		const first = state.load();
		const second = state.load();
		answers[1]?.([view('new', 'Latest')]);
		answers[0]?.([view('old', 'Stale')]);
		await Promise.all([first, second]);
		expect(state.views.map((each) => each.id)).toEqual(['new']);
	});
});
