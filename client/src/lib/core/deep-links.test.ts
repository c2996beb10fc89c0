import { describe, expect, it } from 'vitest';
import { stubDesktop } from '$test/fake-host';
import { DeepLinkInbox } from './deep-links.svelte';
import { HOST_EVENT } from './native';

describe('DeepLinkInbox', () => {
	it('collects links from both host events in arrival order until stopped', () => {
		const win = stubDesktop(async () => null);
		const emit = (event: string, payload: unknown) =>
			win.dispatchEvent(new CustomEvent(HOST_EVENT, { detail: { event, payload } }));
		const inbox = new DeepLinkInbox();
		const stop = inbox.start();

		emit('deep-link-received', 'mavoli://one');
		emit('deep-link://new-url', ['mavoli://two', 42, 'mavoli://three']);
		emit('update-progress', 'mavoli://not-a-link-event');
		emit('deep-link-received', 'mavoli://four');
		stop();
		emit('deep-link-received', 'mavoli://after-stop');

		expect(inbox.links).toEqual(['mavoli://one', 'mavoli://two', 'mavoli://three', 'mavoli://four']);
	});
});
