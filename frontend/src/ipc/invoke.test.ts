import { afterEach, describe, expect, it, vi } from 'vitest';
import { byteList } from './jsonBody';
import { invoke } from './invoke';

describe('invoke', () => {
  afterEach(() => vi.unstubAllGlobals());

  function stubFetch(status = 200, answer = 'null') {
    const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response(answer, { status }));
    vi.stubGlobal('fetch', fetch);
    return fetch;
  }

  it('sends the JSON text of the arguments as UTF-8 bytes marked as JSON', async () => {
    const fetch = stubFetch();
    const args = { args: { title: 'Œuvres — 📚', bytes: byteList(new Uint8Array([255, 0, 7])) } };
    await invoke('export_epub', args);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe(`${window.location.origin}/__ipc/export_epub`);
    expect(init.headers).toEqual({ 'Content-Type': 'application/json' });
    expect(new TextDecoder().decode(init.body as Uint8Array)).toBe(JSON.stringify(args));
  });

  it('sends bytes as they are, marked as bytes', async () => {
    const fetch = stubFetch();
    const bytes = new Uint8Array([1, 2, 3]);
    await invoke('plugin:fs|write_file', bytes);
    const [, init] = fetch.mock.calls[0];
    expect(init.headers).toEqual({ 'Content-Type': 'application/octet-stream' });
    expect(init.body).toBe(bytes);
  });

  it.each([
    [200, '{"a":1}', { resolves: { a: 1 } }],
    [200, '', { resolves: null }],
    [400, '"refused"', { rejects: 'refused' }],
  ])('answers status %i with body %j', async (status, answer, outcome) => {
    stubFetch(status, answer);
    const call = invoke('x');
    if ('resolves' in outcome) await expect(call).resolves.toEqual(outcome.resolves);
    else await expect(call).rejects.toBe(outcome.rejects);
  });
});
