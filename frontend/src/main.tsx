import { mount } from './index';

mount(document.getElementById('root')!);
