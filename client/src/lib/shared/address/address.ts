/** Office and site addresses as the forms edit them: every field a string, never null. */
import type { OfficeAddress } from '$lib/core/identity';

export interface AddressForm {
	streetAddress1: string;
	city: string;
	state: string;
	postalCode: string;
	country: string;
}

export function addressForm(address: OfficeAddress | null | undefined): AddressForm {
	return {
		streetAddress1: address?.streetAddress1 ?? '',
		city: address?.city ?? '',
		state: address?.state ?? '',
		postalCode: address?.postalCode ?? '',
		country: address?.country ?? ''
	};
}

/** The address with surrounding blanks removed, as it is sent. */
export function trimmedAddress(address: AddressForm): AddressForm {
	return {
		streetAddress1: address.streetAddress1.trim(),
		city: address.city.trim(),
		state: address.state.trim(),
		postalCode: address.postalCode.trim(),
		country: address.country.trim()
	};
}

/** The organisation wizard saves the office only when street, city or country was given. */
export function hasOfficeDetails(address: AddressForm): boolean {
	const trimmed = trimmedAddress(address);
	return trimmed.streetAddress1 !== '' || trimmed.city !== '' || trimmed.country !== '';
}
