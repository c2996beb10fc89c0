/**
 * The accounts of a demonstration service, listed on the sign-in page so a first run needs no
 * hunting for e-mail addresses. Only a service that says it is a demonstration is believed, and
 * only addresses, names and roles are read: the password is never part of the answer.
 */
import { z } from 'zod';
import { call } from '$lib/core/service';

export interface DemonstrationAccount {
	email: string;
	name: string;
	role: string;
}

const demonstrationAnswer = z.looseObject({
	demonstration: z.boolean().optional(),
	accounts: z
		.array(z.looseObject({ email: z.string(), name: z.string().optional(), role: z.string().optional() }))
		.optional()
});

/** The accounts to offer from an answer: none unless the service says it is a demonstration. */
export function demonstrationAccountsOf(answer: z.output<typeof demonstrationAnswer>): DemonstrationAccount[] {
	if (answer.demonstration !== true) return [];
	return (answer.accounts ?? [])
		.filter((account) => account.email.includes('@'))
		.map((account) => ({ email: account.email, name: account.name ?? account.email, role: account.role ?? '' }));
}

export async function loadDemonstrationAccounts(signal?: AbortSignal): Promise<DemonstrationAccount[]> {
	const answer = await call('/api/auth/demonstration', demonstrationAnswer, {
		failure: 'Demonstration accounts not loaded',
		...(signal ? { signal } : {})
	});
	return answer.ok ? demonstrationAccountsOf(answer.value) : [];
}
