import { describe, expect, it, vi } from 'vitest';
import {
	enterMeansContinue,
	onboardingStartStep,
	OnboardingFlow,
	SAVE_PROFILE_FAILED,
	type OnboardingStepId,
	type SaveOutcome
} from './onboarding.svelte';

function flowWith(save: () => Promise<SaveOutcome> = async () => ({ ok: true }), start: OnboardingStepId = 'name') {
	const saveProfile = vi.fn(save);
	const flow = new OnboardingFlow({ saveProfile }, { firstName: 'Ann', lastName: 'Lee' }, start);
	return { flow, saveProfile };
}

describe('onboarding start step', () => {
	it.each([
		['organisation', 'organisation'],
		['welcome', 'welcome'],
		['details', 'details'],
		[null, 'name'],
		['billing', 'name'],
		['', 'name']
	])('step=%j starts at %s', (requested, expected) => {
		expect(onboardingStartStep(requested)).toBe(expected);
	});
});

describe('OnboardingFlow', () => {
	it('walks forward with the caption counting steps of four', async () => {
		const { flow } = flowWith();
		const seen: string[] = [flow.caption];
		await flow.continue();
		seen.push(flow.caption);
		await flow.continue();
		flow.belongsToOrganisation = true;
		seen.push(flow.caption);
		await flow.continue();
		seen.push(flow.caption);
		expect(seen).toEqual([
			'User creation | Step 1 of 4',
			'User creation | Step 2 of 4',
			'User creation | Step 3 of 4',
			'User creation | Step 4 of 4'
		]);
		expect(flow.step).toBe('welcome');
	});

	it.each([
		['a first name of one letter', 'A', 'Lee'],
		['a blank-padded single letter', '  B ', 'Lee'],
		['an empty last name', 'Ann', '']
	])('will not leave the name step with %s', async (_case, firstName, lastName) => {
		const { flow, saveProfile } = flowWith();
		flow.firstName = firstName;
		flow.lastName = lastName;
		expect(flow.canContinue).toBe(false);
		await flow.continue();
		expect(flow.step).toBe('name');
		expect(saveProfile).not.toHaveBeenCalled();
	});

	it('saves the trimmed profile, not yet complete, when leaving name and details', async () => {
		const { flow, saveProfile } = flowWith();
		flow.firstName = '  Ann ';
		await flow.continue();
		flow.jobTitle = ' Site Engineer ';
		flow.phoneNumber = '   ';
		await flow.continue();
		expect(saveProfile.mock.calls).toEqual([
			[{ firstName: 'Ann', lastName: 'Lee', jobTitle: undefined, phoneNumber: undefined, complete: false }],
			[{ firstName: 'Ann', lastName: 'Lee', jobTitle: 'Site Engineer', phoneNumber: undefined, complete: false }]
		]);
		expect(flow.step).toBe('organisation');
	});

	it.each([
		['the service message', async (): Promise<SaveOutcome> => ({ ok: false, message: 'Name is reserved' }), 'Name is reserved'],
		['the fixed text on a thrown error', async (): Promise<SaveOutcome> => Promise.reject(new Error('offline')), SAVE_PROFILE_FAILED]
	])('stays on the step with %s when the save fails', async (_case, save, message) => {
		vi.spyOn(console, 'warn').mockImplementation(() => {});
		const { flow } = flowWith(save);
		await flow.continue();
		expect(flow.step).toBe('name');
		expect(flow.saveError).toBe(message);
		expect(flow.saving).toBe(false);
	});

	it('keeps Continue on the organisation step for members only, while Skip moves on unsaved', async () => {
		const { flow, saveProfile } = flowWith(undefined, 'organisation');
		expect(flow.canContinue).toBe(false);
		await flow.continue();
		expect(flow.step).toBe('organisation');
		flow.skip();
		expect(flow.step).toBe('welcome');
		expect(saveProfile).not.toHaveBeenCalled();
	});

	it('skips details without saving and never skips the name step', () => {
		const { flow, saveProfile } = flowWith(undefined, 'details');
		flow.skip();
		expect(flow.step).toBe('organisation');
		const atName = flowWith().flow;
		atName.skip();
		expect(atName.step).toBe('name');
		expect(saveProfile).not.toHaveBeenCalled();
	});

	it('goes back and to earlier steps only, without saving', async () => {
		const { flow, saveProfile } = flowWith(undefined, 'welcome');
		expect(flow.canVisit('welcome')).toBe(false);
		flow.visit('details');
		expect(flow.step).toBe('details');
		expect(flow.canVisit('organisation')).toBe(false);
		flow.visit('organisation');
		expect(flow.step).toBe('details');
		flow.back();
		flow.back();
		expect(flow.step).toBe('name');
		expect(saveProfile).not.toHaveBeenCalled();
	});

	it('finishes with a complete save and reports failure', async () => {
		const finishing = flowWith(undefined, 'welcome');
		expect(await finishing.flow.finish()).toBe(true);
		expect(finishing.saveProfile).toHaveBeenCalledWith(expect.objectContaining({ complete: true }));

		const refused = flowWith(async () => ({ ok: false, message: SAVE_PROFILE_FAILED }), 'welcome');
		expect(await refused.flow.finish()).toBe(false);
		expect(refused.flow.finishing).toBe(false);

		const early = flowWith(undefined, 'details');
		expect(await early.flow.finish()).toBe(false);
		expect(early.saveProfile).not.toHaveBeenCalled();
	});

	it('ignores a second Continue while the first save runs', async () => {
		let release: (outcome: SaveOutcome) => void = () => {};
		const { flow, saveProfile } = flowWith(() => new Promise((resolve) => (release = resolve)));
		const first = flow.continue();
		await flow.continue();
		release({ ok: true });
		await first;
		expect(saveProfile).toHaveBeenCalledOnce();
		expect(flow.step).toBe('details');
	});
});

describe('enterMeansContinue', () => {
	const press = (key: string, tagName: string | null, isComposing = false) =>
		enterMeansContinue({ key, isComposing, target: tagName ? ({ tagName } as unknown as EventTarget) : null });

	it.each([
		['Enter', 'INPUT', false, true],
		['Enter', 'DIV', false, true],
		['Enter', 'BUTTON', false, false],
		['Enter', 'A', false, false],
		['Enter', 'TEXTAREA', false, false],
		['Enter', 'INPUT', true, false],
		['Tab', 'INPUT', false, false]
	])('%s on %s (composing %s) continues: %s', (key, tag, composing, expected) => {
		expect(press(key, tag, composing)).toBe(expected);
	});
});
