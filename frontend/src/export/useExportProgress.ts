import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

export const EXPORT_STEPS = [
  'Reading manuscript content…',
  'Building chapters…',
  'Packaging EPUB…',
  'Finalising file…',
] as const;

/** The simulated progress waits here until the export has really ended. */
export const PROGRESS_HOLD = 88;
export const PROGRESS_TICK_MS = 250;
const PROGRESS_STEP = 4;
/** How long the finished progress stays on screen. */
export const PROGRESS_DONE_MS = 600;

export interface ProgressState {
  percent: number;
  step: string;
}

function stepFor(percent: number): string {
  const last = EXPORT_STEPS.length - 1;
  return EXPORT_STEPS[Math.min(last, Math.floor((percent / PROGRESS_HOLD) * last))];
}

export interface ExportProgress {
  /** Null while no export is under way or being shown as done. */
  state: ProgressState | null;
  start(): void;
  /** Runs to 100 % and hides the display a moment later. */
  finish(): void;
  /** Hides the display at once. */
  stop(): void;
}

/** The progress display of an export: the host gives no progress of its own, so it is simulated. */
export function useExportProgress(): ExportProgress {
  const [state, setState] = useState<ProgressState | null>(null);
  const ticker = useRef<ReturnType<typeof setInterval> | undefined>(undefined);
  const hider = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const clear = useCallback(() => {
    clearInterval(ticker.current);
    clearTimeout(hider.current);
    ticker.current = undefined;
    hider.current = undefined;
  }, []);
  useEffect(() => clear, [clear]);

  return useMemo(
    () => ({
      state,
      start() {
        clear();
        setState({ percent: 0, step: stepFor(0) });
        ticker.current = setInterval(() => {
          setState((current) => {
            if (!current) return current;
            const percent = Math.min(PROGRESS_HOLD, current.percent + PROGRESS_STEP);
            return { percent, step: stepFor(percent) };
          });
        }, PROGRESS_TICK_MS);
      },
      finish() {
        clear();
        setState({ percent: 100, step: EXPORT_STEPS[EXPORT_STEPS.length - 1] });
        hider.current = setTimeout(() => setState(null), PROGRESS_DONE_MS);
      },
      stop() {
        clear();
        setState(null);
      },
    }),
    [state, clear],
  );
}
