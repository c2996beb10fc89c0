/**
 * The number of overdue project mails shown beside Mail in the project sidebar.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';

const overdueAnswer = z.looseObject({ count: z.number().optional() });

export async function fetchMailOverdueCount(organisationId: string, projectId: string): Promise<number> {
	const answered = await call(
		`/api/project/${encodeURIComponent(organisationId)}/${encodeURIComponent(projectId)}/mail/overdue-count`,
		overdueAnswer,
		{ failure: 'Overdue mail count unavailable' }
	);
	const count = answered.ok ? answered.value.count : undefined;
	return count !== undefined && Number.isFinite(count) && count > 0 ? Math.floor(count) : 0;
}
