// The SvelteKit modules the register code imports, for a page outside SvelteKit. The benchmark
// gives the register its own address, so these are never used for navigation.
export const page = { url: new URL('bench://localhost/register') };
export const browser = true;
export const dev = false;
export async function goto(): Promise<void> {}
