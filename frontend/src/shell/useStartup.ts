import { useEffect, useState } from 'react';
import { ProjectManager } from '../storage/ProjectManager';

// Start-up work runs once per page, however often the root mounts.
let startup: Promise<void> | null = null;

function runStartup(): Promise<void> {
  startup ??= ProjectManager.prepareLibrary().catch((error: unknown) => {
    // The library still opens: every write makes its folder itself.
    console.error('Start-up tasks failed:', error);
  });
  return startup;
}

/** True once the start-up work is done. */
export function useStartup(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let live = true;
    void runStartup().then(() => {
      if (live) setReady(true);
    });
    return () => {
      live = false;
    };
  }, []);
  return ready;
}
