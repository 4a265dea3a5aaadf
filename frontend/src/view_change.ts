// One signal that the view the address records (mission, drawn instant,
// Details) may have changed; the address keeper listens. It keeps the
// controls from having to know about the address.

type Listener = () => void;
let listener: Listener | null = null;

export function onViewChange(l: Listener): void {
  listener = l;
}

export function viewChanged(): void {
  listener?.();
}
