import type { RefObject } from 'react';

interface Props {
  ref: RefObject<HTMLInputElement | null>;
  accept: readonly string[];
  onFile: (file: File | undefined) => void;
}

/** The web view's file picker for one file, opened by a click on `ref` from a visible control. */
export function FilePickerInput({ ref, accept, onFile }: Props) {
  return (
    <input
      ref={ref}
      type="file"
      accept={accept.join(',')}
      hidden
      tabIndex={-1}
      aria-hidden="true"
      onChange={(event) => {
        const file = event.target.files?.[0];
        // Cleared so that picking the same file again still reports a change.
        event.target.value = '';
        onFile(file);
      }}
    />
  );
}
