/**
 * A register table outside the interface: the register's features over a plain store, for the
 * engine's tests and the register benchmark. The window builds its tables with rune bindings
 * instead and otherwise the same features.
 */
import { constructTable, type RowData, type Table, type TableOptions } from '@tanstack/table-core';
import { storeReactivityBindings } from '@tanstack/table-core/store-reactivity-bindings';
import { registerFeatures, type RegisterFeatures } from './columns';

export type PlainRegisterOptions<T extends RowData> = Omit<TableOptions<RegisterFeatures, T>, 'features'>;

export function plainRegisterTable<T extends RowData>(options: PlainRegisterOptions<T>): Table<RegisterFeatures, T> {
	const features = { ...registerFeatures, coreReactivityFeature: storeReactivityBindings() };
	// The reactivity binding adds no API or state, so the table is typed by the register's features.
	return constructTable({ ...options, features } as unknown as TableOptions<RegisterFeatures, T>);
}
