/**
 * Where a person's name leads from pages outside the directory: the directory page that opens
 * their card (the project's people inside a project, else the organisation's directory).
 */
export function personCardHref(place: { organisationId: string; projectId?: string | null }, userId: string): string {
	const query = `?userId=${encodeURIComponent(userId)}`;
	const organisation = encodeURIComponent(place.organisationId);
	return place.projectId
		? `/${organisation}/${encodeURIComponent(place.projectId)}/directory/people${query}`
		: `/${organisation}/directory${query}`;
}
