import { useContext } from 'react';
import { ModalContext } from './ModalContext';
import type { ModalService } from './types';

export function useModal(): ModalService {
  const service = useContext(ModalContext);
  if (!service) throw new Error('useModal needs a ModalProvider above it');
  return service;
}
