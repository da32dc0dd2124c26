import type { CoverImage, CoverMimeType } from './settings';

export const COVER_TYPES: readonly CoverMimeType[] = ['image/png', 'image/jpeg'];

export function isCoverType(type: string): type is CoverMimeType {
  return (COVER_TYPES as readonly string[]).includes(type);
}

// A plain loop into an array of the final length: several times faster than Array.from on a
// typed array of a few megabytes.
function byteList(data: Uint8Array): number[] {
  const bytes = new Array<number>(data.length);
  for (let i = 0; i < data.length; i++) bytes[i] = data[i];
  return bytes;
}

/** The picked file as the cover the host receives; the caller has checked its type. */
export async function readCoverImage(file: File, mimeType: CoverMimeType): Promise<CoverImage> {
  return { name: file.name, mimeType, bytes: byteList(new Uint8Array(await file.arrayBuffer())) };
}
