import { describe, expect, it, vi } from 'vitest';
import { z } from 'zod';
import { DialogState } from './dialog-state.svelte';
import { FormState } from './form-state.svelte';
import { LeaveGuard } from './leave-guard.svelte';
import type { ActionResult } from './notifier';
import { Wizard } from './wizard.svelte';

const schema = z
	.object({
		name: z.string().trim().min(2, 'Name is too short'),
		code: z.string().max(4, 'Code is too long'),
		start: z.string(),
		end: z.string()
	})
	.refine((values) => values.end === '' || values.end >= values.start, { message: 'End before start', path: ['end'] });

const empty = { name: '', code: '', start: '', end: '' };

function newForm(initial = empty) {
	const notify = { success: vi.fn(), error: vi.fn() };
	return { form: new FormState(schema, initial, notify), notify };
}

describe('FormState messages', () => {
	it.each([
		{ what: 'nothing before a touch or a submit', touched: [], submitted: false, shown: { name: null, end: null } },
		{ what: 'a touched field only', touched: ['name'], submitted: false, shown: { name: 'Name is too short', end: null } },
		{ what: 'every field after a submit', touched: [], submitted: true, shown: { name: 'Name is too short', end: 'End before start' } }
	] as const)('shows $what', ({ touched, submitted, shown }) => {
		const { form } = newForm({ ...empty, start: '2026-07-02', end: '2026-07-01' });
		for (const field of touched) form.touch(field);
		form.submitted = submitted;
		expect({ name: form.error('name'), end: form.error('end') }).toEqual(shown);
	});

	it('tells unsaved changes from saved ones', () => {
		const { form } = newForm({ ...empty, name: 'Tower' });
		expect(form.dirty).toBe(false);
		form.values.name = 'Tower 2';
		expect(form.dirty).toBe(true);
		form.values.name = 'Tower';
		expect(form.dirty).toBe(false);
		form.values.code = 'T2';
		form.reset({ ...empty, name: 'Other' });
		expect([form.dirty, form.values.code, form.submitted]).toEqual([false, '', false]);
	});
});

describe('FormState.submit', () => {
	it('sends the parsed values once and toasts the success', async () => {
		const { form, notify } = newForm({ ...empty, name: '  Tower  ' });
		const action = vi.fn(async (values: z.output<typeof schema>) => ({ ok: true as const, value: values.name }));
		form.values.code = 'T1';
		const result = await form.submit(action, { success: (name) => `${name} saved` });
		expect(action).toHaveBeenCalledWith({ name: 'Tower', code: 'T1', start: '', end: '' });
		expect(result).toEqual({ ok: true, value: 'Tower' });
		expect(notify.success).toHaveBeenCalledWith('Tower saved');
		expect([form.busy, form.dirty]).toEqual([false, false]);
	});

	it('sends nothing while the values break a rule, and shows why', async () => {
		const { form } = newForm();
		const action = vi.fn();
		expect(await form.submit(action)).toBeNull();
		expect(action).not.toHaveBeenCalled();
		expect(form.firstInvalidField).toBe('name');
	});

	it('refuses a second send while the first is running', async () => {
		const { form } = newForm({ ...empty, name: 'Tower' });
		let finish!: (result: ActionResult<null>) => void;
		const action = vi.fn(() => new Promise<ActionResult<null>>((resolve) => (finish = resolve)));
		const first = form.submit(action);
		expect(form.busy).toBe(true);
		expect(await form.submit(action)).toBeNull();
		finish({ ok: true, value: null });
		await first;
		expect(action).toHaveBeenCalledTimes(1);
	});

	it('keeps the input on failure and shows the service field message until the field changes', async () => {
		const { form, notify } = newForm({ ...empty, name: 'Tower' });
		form.values.code = 'AB';
		const result = await form.submit(async () => ({
			ok: false as const,
			error: 'Could not save',
			fieldErrors: { code: 'Code already used', unknown: 'ignored' }
		}));
		expect(result?.ok).toBe(false);
		expect(notify.error).toHaveBeenCalledWith('Could not save');
		expect([form.values.code, form.dirty]).toEqual(['AB', true]);
		expect(form.error('code')).toBe('Code already used');
		form.values.code = 'ABC';
		expect(form.error('code')).toBeNull();
	});

	it('is not left busy when the action throws', async () => {
		const { form } = newForm({ ...empty, name: 'Tower' });
		await expect(form.submit(() => Promise.reject(new Error('boom')))).rejects.toThrow('boom');
		expect(form.busy).toBe(false);
	});
});

describe('Wizard', () => {
	const plan = { host: false };
	const steps = () =>
		plan.host
			? [{ key: 'name', label: 'Name' }, { key: 'billing', label: 'Billing' }, { key: 'done', label: 'Done' }]
			: [{ key: 'name', label: 'Name' }, { key: 'profile', label: 'Profile' }, { key: 'done', label: 'Done' }];

	it.each([
		{ start: undefined, moves: ['next'], at: 'profile' },
		{ start: 'profile', moves: ['next', 'next'], at: 'done' },
		{ start: 'name', moves: ['back'], at: 'name' },
		{ start: 'billing', moves: [], at: 'name' }
	] as const)('from $start after $moves is at $at', ({ start, moves, at }) => {
		const wizard = new Wizard<string>(steps, start);
		for (const move of moves) wizard[move]();
		expect(wizard.step).toBe(at);
	});

	it('only goes to steps the flow has', () => {
		const wizard = new Wizard<string>(steps);
		expect(wizard.goTo('billing')).toBe(false);
		expect(wizard.goTo('done')).toBe(true);
		expect([wizard.step, wizard.isLast]).toEqual(['done', true]);
	});
});

describe('DialogState', () => {
	it.each([
		{ answer: true, open: false },
		{ answer: false, open: true }
	])('closes after an action answering $answer: $open', async ({ answer, open }) => {
		const dialog = new DialogState<{ id: string }>();
		dialog.show({ id: 'a' });
		const action = vi.fn(async () => answer);
		await dialog.run(action);
		expect(action).toHaveBeenCalledWith({ id: 'a' });
		expect(dialog.open).toBe(open);
	});

	it('cannot be closed or given another subject while its action runs', async () => {
		const dialog = new DialogState<string>();
		dialog.show('first');
		let finish!: (done: boolean) => void;
		const running = dialog.run(() => new Promise<boolean>((resolve) => (finish = resolve)));
		dialog.setOpen(false);
		dialog.show('second');
		expect([dialog.open, dialog.subject]).toEqual([true, 'first']);
		finish(true);
		await running;
		expect(dialog.open).toBe(false);
	});
});

describe('LeaveGuard', () => {
	function navigation(type: string, to: string | null) {
		return { type, to: to === null ? null : { url: new URL(to, 'app://mavoli') }, cancel: vi.fn() };
	}

	it.each([
		{ what: 'a link with unsaved changes', dirty: true, type: 'link', to: '/a/dashboard?x=1', stopped: true },
		{ what: 'back with unsaved changes', dirty: true, type: 'popstate', to: '/a', stopped: true },
		{ what: 'a link with nothing unsaved', dirty: false, type: 'link', to: '/a', stopped: false },
		{ what: 'closing the window', dirty: true, type: 'leave', to: null, stopped: false }
	])('$what: stopped $stopped', ({ dirty, type, to, stopped }) => {
		const guard = new LeaveGuard(() => dirty);
		const attempt = navigation(type, to);
		guard.check(attempt);
		expect(attempt.cancel).toHaveBeenCalledTimes(stopped ? 1 : 0);
		expect(guard.pending).toBe(stopped ? to : null);
	});

	it('lets the chosen navigation through once after "leave"', async () => {
		const guard = new LeaveGuard(() => true);
		guard.check(navigation('link', '/b'));
		const go = vi.fn(async (path: string) => guard.check(navigation('goto', path)));
		await guard.leave(go);
		expect(go).toHaveBeenCalledWith('/b');
		expect(guard.pending).toBeNull();
		const later = navigation('link', '/c');
		guard.check(later);
		expect(later.cancel).toHaveBeenCalled();
	});
});
