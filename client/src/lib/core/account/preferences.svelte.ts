/**
 * The preferences page's flow: language and time zone saved as they are chosen, the theme applied
 * at once, the e-mail subscriptions saved together, and the notification switches, each sent on
 * its own and turned back when the service does not take it.
 */
import { z } from 'zod';
import { call, serviceAnswer } from '$lib/core/service';
import { chooseTheme, storedTheme, type Theme } from '$lib/core/shell/theme';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import type { CommunicationValues, PreferencesData } from './account-data';
import { isEventOn, type NotificationPreferences } from './notification-catalogue';

export interface PreferencesEffects {
	applyTheme(theme: Theme): void;
	currentTheme(): Theme;
}

const defaultEffects: PreferencesEffects = { applyTheme: chooseTheme, currentTheme: storedTheme };

const notificationAnswer = z.looseObject({
	preferences: z.record(z.string(), z.record(z.string(), z.boolean())).catch({})
});

export class PreferencesFlow {
	language = $state('English');
	timezone = $state<string | null>(null);
	theme = $state<Theme>('system');
	communication = $state<CommunicationValues>({
		transactionalEmails: true,
		marketingEmails: false,
		newsletterEmails: false,
		securityEmails: true,
		productUpdates: false
	});
	savingCommunication = $state(false);
	notifications = $state<NotificationPreferences>({});
	notificationStatus = $state<'loading' | 'loaded' | 'failed'>('loading');
	expanded = $state<Record<string, boolean>>({});

	readonly #effects: PreferencesEffects;
	readonly #notify: Notifier;

	constructor(data: PreferencesData, effects: PreferencesEffects = defaultEffects, notify: Notifier = toastNotifier) {
		this.#effects = effects;
		this.#notify = notify;
		this.language = data.language;
		this.timezone = data.timezone ?? null;
		this.communication = { ...data.communication };
		this.theme = effects.currentTheme();
	}

	async setLanguage(language: string): Promise<boolean> {
		const previous = this.language;
		if (language === previous) return false;
		this.language = language;
		const saved = await call('/api/settings/preferences/language', serviceAnswer, {
			method: 'POST',
			json: { language },
			failure: 'Failed to update language preference'
		});
		if (!saved.ok) {
			this.language = previous;
			this.#notify.error('Failed to update language preference');
			return false;
		}
		this.#notify.success('Language preference updated successfully');
		return true;
	}

	async setTimeZone(zone: string): Promise<boolean> {
		const previous = this.timezone;
		if (zone === previous || zone === '') return false;
		this.timezone = zone;
		const saved = await call('/api/settings/timezone', serviceAnswer, {
			method: 'POST',
			json: { timezone: zone },
			failure: 'Failed to update timezone preference'
		});
		if (!saved.ok) {
			this.timezone = previous;
			this.#notify.error('Failed to update timezone preference');
			return false;
		}
		this.#notify.success('Timezone preference updated successfully');
		return true;
	}

	setTheme(theme: Theme): void {
		if (theme === this.theme) return;
		this.theme = theme;
		this.#effects.applyTheme(theme);
		this.#notify.success('Theme updated successfully');
	}

	async saveCommunication(): Promise<boolean> {
		if (this.savingCommunication) return false;
		this.savingCommunication = true;
		try {
			const saved = await call('/api/settings/preferences/communication', serviceAnswer, {
				method: 'POST',
				json: { ...this.communication },
				failure: 'Failed to update communication preferences'
			});
			if (!saved.ok) {
				this.#notify.error('Failed to update communication preferences');
				return false;
			}
			this.#notify.success('Communication preferences updated successfully');
			return true;
		} finally {
			this.savingCommunication = false;
		}
	}

	async loadNotifications(): Promise<void> {
		this.notificationStatus = 'loading';
		const loaded = await call('/api/settings/preferences/notification-preferences', notificationAnswer, {
			failure: 'Failed to load notification preferences'
		});
		if (!loaded.ok) {
			this.notificationStatus = 'failed';
			return;
		}
		this.notifications = loaded.value.preferences;
		this.notificationStatus = 'loaded';
	}

	isOn(group: string, event: string): boolean {
		return isEventOn(this.notifications, group, event);
	}

	#set(group: string, event: string, value: boolean): void {
		this.notifications = { ...this.notifications, [group]: { ...this.notifications[group], [event]: value } };
	}

	/** Changes one switch on screen at once and sends only that value; a refusal turns it back. */
	async toggle(group: string, event: string): Promise<boolean> {
		const previous = this.isOn(group, event);
		this.#set(group, event, !previous);
		const saved = await call('/api/settings/preferences/notification-preferences', serviceAnswer, {
			method: 'PATCH',
			json: { [group]: { [event]: !previous } },
			failure: 'Failed to update notification preference'
		});
		if (!saved.ok) {
			this.#set(group, event, previous);
			this.#notify.error('Failed to update notification preference');
			return false;
		}
		return true;
	}

	toggleGroup(group: string): void {
		this.expanded = { ...this.expanded, [group]: !this.expanded[group] };
	}
}
