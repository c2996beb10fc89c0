/**
 * Who sees a project's commercial figures (its value, the head contract) and its settings page:
 * those who hold project settings or a commercial tool. The service leaves the figures out for
 * everyone else; the pages do not offer what the service would not show.
 */
import { hasTool, navigationMap } from './access';

const COMMERCIAL_TOOLS = ['contracts', 'procurement'] as const;

export function maySeeProjectSettings(layoutMap: unknown): boolean {
	return hasTool(navigationMap(layoutMap), 'settings');
}

export function maySeeCommercialFigures(layoutMap: unknown): boolean {
	const map = navigationMap(layoutMap);
	return hasTool(map, 'settings') || COMMERCIAL_TOOLS.some((tool) => hasTool(map, tool));
}
