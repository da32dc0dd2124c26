import { useCallback, useEffect, useMemo, useState } from 'react';
import { copyDefaultSettings } from './mergeSettings';
import type { ExportScope } from './ScopePicker';
import type { CoverImage, ExportSettings } from './settings';

/** What the writer chose in the export dialog, kept from one opening to the next. */
export interface ExportChoices {
  settings: ExportSettings;
  change(patch: (current: ExportSettings) => Partial<ExportSettings>): void;
  scope: ExportScope;
  setScope(scope: ExportScope): void;
  coverPreview: string | null;
  /** The cover with an object URL for its preview, which is given up with the cover. */
  setCover(cover: CoverImage | null, preview: string | null): void;
}

export function useExportChoices(): ExportChoices {
  const [settings, setSettings] = useState<ExportSettings>(copyDefaultSettings);
  const [scope, setScope] = useState<ExportScope>('whole');
  // Made once from the picked file: reopening the dialog shows the cover without rebuilding it.
  const [coverPreview, setCoverPreview] = useState<string | null>(null);
  useEffect(() => {
    if (!coverPreview) return;
    return () => URL.revokeObjectURL(coverPreview);
  }, [coverPreview]);

  const change = useCallback(
    (patch: (current: ExportSettings) => Partial<ExportSettings>) =>
      setSettings((current) => ({ ...current, ...patch(current) })),
    [],
  );
  const setCover = useCallback(
    (coverImage: CoverImage | null, preview: string | null) => {
      change(({ epub }) => ({ epub: { ...epub, coverImage } }));
      setCoverPreview(preview);
    },
    [change],
  );

  return useMemo(
    () => ({ settings, change, scope, setScope, coverPreview, setCover }),
    [settings, change, scope, coverPreview, setCover],
  );
}
