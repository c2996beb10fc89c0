/** The site safety signs a project may require as minimum PPE, each toggled by its code. */
export interface PpeSign {
	code: string;
	label: string;
}

export const PPE_SIGNS: readonly PpeSign[] = [
	{ code: 'hard-hat', label: 'Hard Hat' },
	{ code: 'hi-vis', label: 'High Visibility Clothing' },
	{ code: 'safety-boots', label: 'Safety Boots' },
	{ code: 'eye-protection', label: 'Eye Protection' },
	{ code: 'hearing-protection', label: 'Hearing Protection' },
	{ code: 'gloves', label: 'Gloves' },
	{ code: 'respirator', label: 'Respiratory Protection' },
	{ code: 'face-shield', label: 'Face Shield' },
	{ code: 'harness', label: 'Safety Harness' },
	{ code: 'protective-clothing', label: 'Protective Clothing' }
];

/** The signs of `codes` in the grid's order; codes no sign has are left out. */
export function signsOf(codes: readonly string[]): PpeSign[] {
	return PPE_SIGNS.filter((sign) => codes.includes(sign.code));
}

/** `codes` with `code` switched on or off, in the grid's order. */
export function toggleSign(codes: readonly string[], code: string): string[] {
	const on = new Set(codes);
	if (on.has(code)) on.delete(code);
	else on.add(code);
	return [...PPE_SIGNS.map((sign) => sign.code).filter((known) => on.has(known)), ...[...on].filter((other) => !PPE_SIGNS.some((sign) => sign.code === other))];
}
