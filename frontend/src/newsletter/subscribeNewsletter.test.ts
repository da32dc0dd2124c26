import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('../ipc/invoke', () => ({ invoke: (...args: unknown[]) => invoke(...args) }));

const { ProjectManager } = await import('../storage/ProjectManager');

let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.restoreAllMocks();
  invoke.mockReset();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('subscribeNewsletter', () => {
  it('hands the address to the host command unchanged and resolves with nothing', async () => {
    invoke.mockResolvedValue({ ignored: 'answer' });
    await expect(ProjectManager.subscribeNewsletter(' Writer@Example.COM ')).resolves.toBeUndefined();
    expect(invoke).toHaveBeenCalledExactlyOnceWith('subscribe_newsletter', {
      args: { email: ' Writer@Example.COM ' },
    });
    expect(consoleError).not.toHaveBeenCalled();
  });

  const hostError = 'Brevo API error: 400 Bad Request - {"code":"invalid_parameter"}';
  it.each([
    ['a host error text', hostError, hostError],
    ['an error object', new TypeError('Failed to fetch'), 'TypeError: Failed to fetch'],
    ['empty text', '', 'Failed to subscribe'],
    ['no reason', undefined, 'Failed to subscribe'],
    ['null', null, 'Failed to subscribe'],
  ])('on %s logs the reason once and throws %j', async (_, reason, message) => {
    invoke.mockRejectedValue(reason);
    const thrown = await ProjectManager.subscribeNewsletter('a@b.co').catch((error: unknown) => error);
    expect(thrown).toBeInstanceOf(Error);
    expect((thrown as Error).message).toBe(message);
    expect(consoleError).toHaveBeenCalledExactlyOnceWith('Brevo subscription error:', reason);
  });
});
