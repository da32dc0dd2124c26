import { sniffImageType } from '../editor/imageFile';
import { byteList } from '../ipc/jsonBody';
import type { CoverImage, CoverMimeType } from './settings';

export const COVER_TYPES: readonly CoverMimeType[] = ['image/png', 'image/jpeg'];

function isCoverType(type: string | null): type is CoverMimeType {
  return (COVER_TYPES as readonly (string | null)[]).includes(type);
}

/**
 * The picked file as the cover the host receives, of the type its bytes begin with (its name and
 * reported type can say otherwise); null when it is no PNG or JPEG picture.
 */
export async function readCoverImage(file: File): Promise<CoverImage | null> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const mimeType = sniffImageType(bytes);
  return isCoverType(mimeType) ? { name: file.name, mimeType, bytes: byteList(bytes) } : null;
}
