import { useEffect, useState } from 'react';
import { BookOpen } from 'lucide-react';
import { getName, getVersion } from '../ipc/app';

interface Product {
  name: string;
  version: string;
}

/** The product's name and version, as the host reports them. */
export function ProductBadge() {
  const [product, setProduct] = useState<Product | null>(null);

  useEffect(() => {
    let live = true;
    Promise.all([getName(), getVersion()])
      .then(([name, version]) => live && setProduct({ name, version }))
      .catch((error: unknown) => console.error('Could not ask the host for its version:', error));
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="product-badge">
      <div className="product-badge-icon">
        <BookOpen size={22} aria-hidden="true" />
      </div>
      <div>
        <div className="product-name">{product?.name ?? '\u00a0'}</div>
        <div className="product-version">{product ? `Version ${product.version}` : '\u00a0'}</div>
      </div>
    </div>
  );
}
