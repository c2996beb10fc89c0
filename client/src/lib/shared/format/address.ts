/**
 * An address on one line, as cards and headers show it: "1 Harbour St, Sydney, NSW 2000,
 * Australia". State and postcode belong together and are separated by a space only; the other
 * parts by commas. Empty parts are left out.
 */
import type { OfficeAddress } from '$lib/core/identity';

type AddressParts = Pick<OfficeAddress, 'streetAddress1' | 'streetAddress2' | 'city' | 'state' | 'postalCode' | 'country'>;

export function addressLine(address: AddressParts | null | undefined): string {
	if (!address) return '';
	const part = (value: string | null | undefined) => (value ?? '').trim();
	const statePostcode = [part(address.state), part(address.postalCode)].filter(Boolean).join(' ');
	return [part(address.streetAddress1), part(address.streetAddress2), part(address.city), statePostcode, part(address.country)]
		.filter(Boolean)
		.join(', ');
}
