import { byteList } from '../ipc/jsonBody';
import type { CoverImage, CoverMimeType } from './settings';

export const COVER_TYPES: readonly CoverMimeType[] = ['image/png', 'image/jpeg'];

export function isCoverType(type: string): type is CoverMimeType {
  return (COVER_TYPES as readonly string[]).includes(type);
}

/** The picked file as the cover the host receives; the caller has checked its type. */
export async function readCoverImage(file: File, mimeType: CoverMimeType): Promise<CoverImage> {
  return { name: file.name, mimeType, bytes: byteList(new Uint8Array(await file.arrayBuffer())) };
}
