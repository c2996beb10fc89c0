/**
 * The two actions of the settings-required panel of a tool's pages: switch the organisation's
 * entries on for the project, or create the project's own default entries. Each tells the outcome
 * and reloads the page data when anything changed. Creating defaults reports success only when
 * every list was created, and otherwise names the lists that failed.
 */
import { call, serviceAnswer } from '$lib/core/service';
import { toastNotifier, type Notifier } from '$lib/shared/state/notifier';
import { groupOutcome } from './list-texts';
import { DOCUMENT_LISTS, MAIL_LISTS, type ListKind } from './template-lists';

export interface PanelActions {
	onActivateTemplates: () => Promise<boolean>;
	onCreateDefaults: () => Promise<boolean>;
}

interface PanelTool {
	/** The tool word of the whole-tool activation ("documents"). */
	tool: string;
	lists: readonly ListKind[];
	activated: string;
	activateFailure: string;
	created: string;
}

export const DOCUMENT_PANEL: PanelTool = {
	tool: 'documents',
	lists: DOCUMENT_LISTS,
	activated: 'Document settings activated for this project',
	activateFailure: 'Failed to activate document settings',
	created: 'Document settings created for this project'
};

export const MAIL_PANEL: PanelTool = {
	tool: 'mail',
	lists: MAIL_LISTS.filter((kind) => kind.defaultsPath !== undefined),
	activated: 'Mail settings activated for this project',
	activateFailure: 'Failed to activate mail settings',
	created: 'Mail settings created for this project'
};

export function panelActions(
	panel: PanelTool,
	organisationId: string,
	projectId: string,
	reload: () => unknown,
	notify: Notifier = toastNotifier
): PanelActions {
	const scope = { organisationId, projectId };
	return {
		async onActivateTemplates() {
			const result = await call(`/api/projects/${projectId}/activate-templates/${panel.tool}`, serviceAnswer, {
				method: 'POST',
				json: { organisationId },
				failure: panel.activateFailure
			});
			if (!result.ok) {
				notify.error(result.error);
				return false;
			}
			notify.success(panel.activated);
			await reload();
			return true;
		},
		async onCreateDefaults() {
			const parts = await Promise.all(
				panel.lists.map(async (kind) => {
					const failure = `Failed to create default ${kind.entries}`;
					const result = await call(kind.defaultsPath!(scope), serviceAnswer, {
						method: 'POST',
						json: { organisationId },
						failure
					});
					// The service's own reason is worth naming; the fixed text would only repeat the list.
					const error = result.ok || result.error === failure ? undefined : result.error;
					return { label: kind.entries, ok: result.ok, error };
				})
			);
			const outcome = groupOutcome(parts, panel.created);
			if (outcome.ok) notify.success(outcome.text);
			else notify.error(outcome.text);
			if (outcome.anyDone) await reload();
			return outcome.ok;
		}
	};
}

/** The documents register's panel actions. */
export function documentSettingsActions(organisationId: string, projectId: string, reload: () => unknown): PanelActions {
	return panelActions(DOCUMENT_PANEL, organisationId, projectId, reload);
}

/** The mail pages' panel actions. */
export function mailSettingsActions(organisationId: string, projectId: string, reload: () => unknown): PanelActions {
	return panelActions(MAIL_PANEL, organisationId, projectId, reload);
}
