/**
 * The stand-in card form of the host plan. Only what a payment method record needs leaves the
 * page — brand, last four digits and expiry — so the card number and its security code are never
 * sent to the platform service.
 */

export function cardDigits(text: string): string {
	return text.replace(/\D/g, '').slice(0, 19);
}

/** Groups of four for display ("4242 4242 4242 4242"). */
export function formatCardNumber(text: string): string {
	return cardDigits(text).replace(/(\d{4})(?=\d)/g, '$1 ');
}

/** The Luhn check every card number satisfies. */
export function passesLuhn(digits: string): boolean {
	if (!/^\d{12,19}$/.test(digits)) return false;
	let sum = 0;
	for (let i = 0; i < digits.length; i += 1) {
		let digit = Number(digits[digits.length - 1 - i]);
		if (i % 2 === 1) {
			digit *= 2;
			if (digit > 9) digit -= 9;
		}
		sum += digit;
	}
	return sum % 10 === 0;
}

export function cardBrand(digits: string): string {
	if (/^4/.test(digits)) return 'visa';
	if (/^(5[1-5]|2[2-7])/.test(digits)) return 'mastercard';
	if (/^3[47]/.test(digits)) return 'amex';
	return 'card';
}

/** "MM/YY" as typed, with the slash added after the month. */
export function formatExpiry(text: string): string {
	const digits = text.replace(/\D/g, '').slice(0, 4);
	return digits.length > 2 ? `${digits.slice(0, 2)}/${digits.slice(2)}` : digits;
}

export interface CardExpiry {
	month: number;
	year: number;
}

/** Month and four-digit year of "MM/YY", or null when it is not a real month. */
export function parseExpiry(text: string): CardExpiry | null {
	const match = /^(\d{2})\/(\d{2})$/.exec(text.trim());
	if (!match) return null;
	const month = Number(match[1]);
	if (month < 1 || month > 12) return null;
	return { month, year: 2000 + Number(match[2]) };
}

export interface CardForm {
	name: string;
	number: string;
	expiry: string;
	cvc: string;
}

export type CardErrors = Partial<Record<keyof CardForm, string>>;

/** Problems with the card form; a card expires at the end of its month. */
export function cardErrors(card: CardForm, today: Date): CardErrors {
	const errors: CardErrors = {};
	if (card.name.trim() === '') errors.name = 'Cardholder name is required.';
	if (!passesLuhn(cardDigits(card.number))) errors.number = 'Enter a valid card number.';
	const expiry = parseExpiry(card.expiry);
	if (!expiry) errors.expiry = 'Enter the expiry as MM/YY.';
	else if (expiry.year * 12 + expiry.month < today.getFullYear() * 12 + today.getMonth() + 1) {
		errors.expiry = 'This card has expired.';
	}
	if (!/^\d{3,4}$/.test(card.cvc)) errors.cvc = 'Enter the 3 or 4 digit security code.';
	return errors;
}

/** What the payment method request carries: never the full number or the security code. */
export function paymentMethodRequest(card: CardForm): Record<string, unknown> {
	const digits = cardDigits(card.number);
	const expiry = parseExpiry(card.expiry);
	return {
		cardholderName: card.name.trim(),
		brand: cardBrand(digits),
		last4: digits.slice(-4),
		expMonth: expiry?.month ?? null,
		expYear: expiry?.year ?? null
	};
}
