/** How a file is cut for upload. */

/** Files of this size or more go multipart (500 MiB). */
export const MULTIPART_THRESHOLD = 500 * 1024 * 1024;
/** Every part but the last (100 MiB). */
export const PART_SIZE = 100 * 1024 * 1024;

export interface PartPlan {
	/** 1-based, as the storage numbers parts. */
	partNumber: number;
	/** First byte of the part. */
	start: number;
	/** One past the last byte. */
	end: number;
}

export function usesMultipart(size: number): boolean {
	return size >= MULTIPART_THRESHOLD;
}

export function partCount(size: number): number {
	return Math.ceil(size / PART_SIZE);
}

/** The parts of a file of `size` bytes: part n covers (n - 1) * P up to min(n * P, size). */
export function planParts(size: number): PartPlan[] {
	if (!Number.isSafeInteger(size) || size < 0) throw new Error(`Invalid file size: ${size}`);
	return Array.from({ length: partCount(size) }, (_, index) => ({
		partNumber: index + 1,
		start: index * PART_SIZE,
		end: Math.min((index + 1) * PART_SIZE, size)
	}));
}

/** The byte range of part `partNumber` (as the service lists it) of a file of `size` bytes. */
export function partRange(size: number, partNumber: number): PartPlan {
	const start = (partNumber - 1) * PART_SIZE;
	if (!Number.isInteger(partNumber) || partNumber < 1 || start >= size) {
		throw new Error(`Part ${partNumber} is outside a file of ${size} bytes`);
	}
	return { partNumber, start, end: Math.min(partNumber * PART_SIZE, size) };
}
