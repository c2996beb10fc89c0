/**
 * The rules of the create-organisation wizard that do not depend on the screen: which steps a
 * plan goes through, what the create request carries, and how a failed create is explained.
 */
import { cleanBusinessNumber } from '$lib/shared/format/business-number';
import { failureText, type ServiceFailure } from '$lib/core/service';
import type { AccountType } from '$lib/core/identity';

export type WizardStep = 'name' | 'details' | 'billing' | 'profile' | 'tools' | 'complete';

export const TERMS_VERSION = '2026-01';

const STEP_LABELS: Record<WizardStep, string> = {
	name: 'Name your organisation',
	details: 'Details',
	billing: 'Set up payment',
	profile: 'Logo and office',
	tools: 'Set up defaults',
	complete: 'Complete'
};

/**
 * A host organisation is created together with its subscription, so its details are collected
 * first and it moves from payment straight to the tools; a guest organisation is created after
 * the name and then completes its details and profile.
 */
export function wizardSteps(plan: AccountType): { key: WizardStep; label: string }[] {
	const keys: WizardStep[] =
		plan === 'host'
			? ['name', 'details', 'billing', 'tools', 'complete']
			: ['name', 'details', 'profile', 'tools', 'complete'];
	return keys.map((key) => ({ key, label: STEP_LABELS[key] }));
}

export function planFromQuery(value: string | null): AccountType {
	return value === 'host' ? 'host' : 'guest';
}

export interface OrganisationDraft {
	name: string;
	businessNumber: string;
	accountType: AccountType;
	discipline: string;
	mailPrefix: string;
}

export interface HostBilling {
	paymentMethodId: string;
	promoCode: string | null;
	billingCurrency: string;
}

/** The body of the create request; the host-only fields are sent only for a host organisation. */
export function createOrganisationBody(draft: OrganisationDraft, billing: HostBilling | null): Record<string, unknown> {
	const body: Record<string, unknown> = {
		name: draft.name.trim(),
		description: '',
		businessNumber: cleanBusinessNumber(draft.businessNumber),
		accountType: draft.accountType,
		termsVersion: TERMS_VERSION
	};
	if (draft.accountType === 'host') {
		body.discipline = draft.discipline.trim() || null;
		body.mailPrefix = draft.mailPrefix.trim() || null;
		body.paymentMethodId = billing?.paymentMethodId ?? null;
		body.promoCode = billing?.promoCode ?? null;
		body.billingCurrency = billing?.billingCurrency ?? null;
	}
	return body;
}

export const DUPLICATE_ORGANISATION_TEXT =
	'Unable to create organisation with identical details. Please modify the name or business number.';

/** Why a create failed: a duplicate, else the service's own text, else a fixed text. */
export function createFailureText(outcome: Pick<ServiceFailure, 'status' | 'answer'>): string {
	if (outcome.status === 409) return DUPLICATE_ORGANISATION_TEXT;
	return failureText(outcome.answer, 'Failed to create organisation');
}

/** The example mail reference for a prefix, e.g. "HBC-RFI-001". */
export function mailReferenceExample(prefix: string): string {
	return `${prefix.trim().toUpperCase() || 'ABC'}-RFI-001`;
}

/** Only a path inside the interface may be returned to after the wizard. */
export function safeReturnPath(value: string | null): string | null {
	if (!value || !value.startsWith('/') || value.startsWith('//') || value.startsWith('/\\')) return null;
	return value;
}
