import { createContext } from 'react';
import type { ModalService } from './types';

export const ModalContext = createContext<ModalService | null>(null);
