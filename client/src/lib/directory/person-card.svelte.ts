/**
 * Which person's card is open on a directory page: opened from a name, or from the address's
 * `userId` (links from other pages and from the organisation card).
 */
export class CardChoice<T> {
	open = $state(false);
	subject = $state.raw<T | null>(null);

	show(subject: T): void {
		this.subject = subject;
		this.open = true;
	}
}

/** The person the address names by `userId`, among the page's people. */
export function personOfAddress<P extends { userId: string }>(people: readonly P[], url: URL): P | null {
	const userId = url.searchParams.get('userId');
	if (!userId) return null;
	return people.find((person) => person.userId === userId) ?? null;
}
