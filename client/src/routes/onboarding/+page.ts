import { redirect } from '@sveltejs/kit';
import { loadOnboarding } from '$lib/core/auth/onboarding-service';
import { onboardingStartStep } from '$lib/core/auth/onboarding.svelte';
import { cleanReturnPath } from '$lib/core/auth/return-path';
import type { PageLoad } from './$types';

// Loaded in the page on every setting: there is no page server in front of this interface.
export const load: PageLoad = async ({ url }) => {
	const loaded = await loadOnboarding();
	// The service sends users who need no onboarding (or are not signed in) straight on.
	if (loaded.kind === 'redirect') redirect(307, cleanReturnPath(loaded.redirectTo));
	return {
		user: loaded.user,
		organisationName: loaded.organisationName,
		plan: url.searchParams.get('plan') || loaded.preferredPlan,
		startStep: onboardingStartStep(url.searchParams.get('step'))
	};
};
