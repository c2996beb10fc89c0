/**
 * The number of overdue project mails shown beside Mail in the project sidebar.
 */
import { isSuccess, readServiceAnswer } from '$lib/core/answer';
import { apiFetch } from '$lib/core/api';

export async function fetchMailOverdueCount(organisationId: string, projectId: string): Promise<number> {
	try {
		const response = await apiFetch(
			`/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/mail/overdue-count`
		);
		const answer = await readServiceAnswer(response);
		const count = isSuccess(response, answer) ? answer.count : undefined;
		return typeof count === 'number' && Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
	} catch (error) {
		console.warn('[shell] mail overdue count failed:', error);
		return 0;
	}
}
