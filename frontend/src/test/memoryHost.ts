// A small in-memory stand-in for the host's file commands, keyed by path under the app-data folder.
export class MemoryHost {
  readonly files = new Map<string, string>();
  readonly dirs = new Set<string>(['']);
  /** Decides which writes fail, to exercise the error paths. */
  failWrite: (path: string) => boolean = () => false;
  readonly calls: { command: string; args: Record<string, unknown> }[] = [];
  /** Milliseconds a write of the given data waits before it lands or fails, to let calls overlap. */
  writeDelay: (path: string, data: string) => number = () => 0;

  private parent(path: string): string {
    const cut = path.lastIndexOf('/');
    return cut < 0 ? '' : path.slice(0, cut);
  }

  private mkdirs(path: string): void {
    for (let p = path; p !== ''; p = this.parent(p)) this.dirs.add(p);
  }

  readonly invoke = async (command: string, raw: unknown = {}): Promise<unknown> => {
    const args = raw as Record<string, unknown>;
    this.calls.push({ command, args });
    const path = args.path as string;
    switch (command) {
      case 'plugin:fs|read_text_file': {
        const text = this.files.get(path);
        if (text === undefined) throw `failed to open file at path: ${path}`;
        return text;
      }
      case 'plugin:fs|write_text_file': {
        // A slow write may still fail at its end, as one that fills the disk does.
        const delay = this.writeDelay(path, args.data as string);
        if (delay > 0) await new Promise((resolve) => setTimeout(resolve, delay));
        if (this.failWrite(path)) throw `disk full: ${path}`;
        if (!this.dirs.has(this.parent(path))) throw `No such file or directory: ${path}`;
        this.files.set(path, args.data as string);
        return null;
      }
      case 'plugin:fs|copy_file': {
        const [from, to] = [args.fromPath as string, args.toPath as string];
        const text = this.files.get(from);
        if (text === undefined) throw `failed to open file at path: ${from}`;
        if (this.failWrite(to)) throw `disk full: ${to}`;
        this.files.set(to, text);
        return null;
      }
      case 'plugin:fs|exists':
        return this.files.has(path) || this.dirs.has(path);
      case 'plugin:fs|read_dir': {
        if (!this.dirs.has(path)) throw `failed to read directory ${path}: No such file or directory`;
        const names = [...this.files.keys(), ...this.dirs].filter((p) => p !== '' && this.parent(p) === path);
        return names.sort().map((p) => {
          const isDirectory = this.dirs.has(p);
          const name = p.slice(p.lastIndexOf('/') + 1);
          return { name, isDirectory, isFile: !isDirectory, isSymlink: false };
        });
      }
      case 'plugin:fs|mkdir':
        this.mkdirs(path);
        return null;
      case 'plugin:fs|remove': {
        const inside = (p: string) => p === path || p.startsWith(`${path}/`);
        const recursive = (args.options as { recursive?: boolean } | undefined)?.recursive;
        const doomed = [...this.files.keys(), ...this.dirs].filter(inside);
        if (!recursive && doomed.some((p) => p !== path)) throw `Directory not empty: ${path}`;
        for (const p of doomed) {
          this.files.delete(p);
          this.dirs.delete(p);
        }
        return null;
      }
      case 'plugin:app|name':
        return 'Tomeweave';
      case 'plugin:app|version':
        return '1.6.1';
      case 'plugin:opener|open_url':
        return null;
      default:
        throw `Command ${command} not found`;
    }
  };

  json(path: string): unknown {
    const text = this.files.get(path);
    return text === undefined ? undefined : JSON.parse(text);
  }
}
