import { invoke } from './invoke';

/** Hands a web or mail link to the system's handler; the host admits only the links it knows. */
export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}
