import { beforeEach, describe, expect, it, vi } from 'vitest';
import { stubDesktop, stubWeb } from '$test/fake-host';
import { forgetNotificationPermission, notifyDesktop } from './desktop-notifications';

function host(answers: { focused?: boolean; granted?: boolean; request?: string }) {
	const invoke = vi.fn(async (cmd: string) => {
		switch (cmd) {
			case 'window.is_focused':
				return answers.focused ?? false;
			case 'notification.is_permission_granted':
				return answers.granted ?? true;
			case 'notification.request_permission':
				return answers.request ?? 'denied';
			default:
				return null;
		}
	});
	stubDesktop(invoke);
	return invoke;
}

const commands = (invoke: ReturnType<typeof host>) => invoke.mock.calls.map(([cmd]) => cmd);

describe('notifyDesktop', () => {
	beforeEach(() => forgetNotificationPermission());

	it('shows nothing while the window has the focus', async () => {
		const invoke = host({ focused: true });
		await notifyDesktop('Network Lost', "You're offline");
		expect(commands(invoke)).toEqual(['window.is_focused']);
	});

	it('checks the permission once and then only notifies', async () => {
		const invoke = host({});
		await notifyDesktop('A', 'a');
		await notifyDesktop('B', 'b');
		expect(commands(invoke).filter((cmd) => cmd.startsWith('notification.'))).toEqual([
			'notification.is_permission_granted',
			'notification.notify',
			'notification.notify'
		]);
		expect(invoke).toHaveBeenCalledWith('notification.notify', { title: 'B', body: 'b' });
	});

	it('asks once when not granted and keeps a refusal for the page load', async () => {
		const invoke = host({ granted: false, request: 'denied' });
		await notifyDesktop('A', 'a');
		await notifyDesktop('B', 'b');
		expect(commands(invoke).filter((cmd) => cmd.startsWith('notification.'))).toEqual([
			'notification.is_permission_granted',
			'notification.request_permission'
		]);
	});

	it('notifies after a granted request', async () => {
		const invoke = host({ granted: false, request: 'granted' });
		await notifyDesktop('A', 'a');
		expect(commands(invoke)).toContain('notification.notify');
	});

	it('does nothing outside the desktop host', async () => {
		stubWeb();
		await expect(notifyDesktop('A', 'a')).resolves.toBeUndefined();
	});
});
