/**
 * The two questions the interface asks a permission map. The map (`orgPermissions`,
 * `projectPermissions`) comes with the organisation and project layouts: tool key -> permission
 * keys held in that tool. The service checks every action again; these only decide what is shown.
 */

export type PermissionMap = Readonly<Record<string, readonly string[]>>;

function heldIn(map: PermissionMap, tool: string): readonly string[] {
	// Own keys only: a tool called "constructor" must not find Object.prototype's member.
	if (!Object.hasOwn(map, tool)) return [];
	const held: unknown = map[tool];
	return Array.isArray(held) ? (held as string[]) : [];
}

/**
 * Whether a tool is shown. No map at all means the caller is not gated (yes); an empty map means
 * the user holds nothing (no); otherwise the tool needs at least one permission.
 */
export function hasTool(map: PermissionMap | null | undefined, tool: string): boolean {
	if (map == null) return true;
	if (Object.keys(map).length === 0) return false;
	return heldIn(map, tool).length > 0;
}

/** Whether `permission` is held in `tool`; without a map the caller is not gated. */
export function hasPermission(
	map: PermissionMap | null | undefined,
	tool: string,
	permission: string
): boolean {
	if (map == null) return true;
	return heldIn(map, tool).includes(permission);
}

/**
 * The map a navigation uses: the layout's own, or an empty one when the layout carries none, so a
 * page whose layout lacks its map shows no gated tool rather than every tool.
 */
export function navigationMap(layoutMap: unknown): PermissionMap {
	if (typeof layoutMap !== 'object' || layoutMap === null || Array.isArray(layoutMap)) return {};
	return layoutMap as PermissionMap;
}
